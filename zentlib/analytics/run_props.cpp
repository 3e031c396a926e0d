// The run-properties snapshot of ZentroAnalyticsBase.
#include "platform/engine/app_environment.h"
#include "platform/engine/application.h"
#include "platform/engine/battery.h"
#include "platform/engine/debug_log.h"
#include "platform/engine/device_profile.h"
#include "platform/engine/exception.h"
#include "platform/engine/screen_info.h"
#include "zentlib/analytics/zentro_analytics_base.h"

namespace Zentro::Zentlib {

namespace {
// One reading per key, in the order the server's consumers expect. Readings
// that change while the game runs (battery, focus, reachability, screen) go
// through the platform's live queries; the rest are the device profile's.
ordered_json ReadRunProps() {
    using namespace Vexel;
    // Starts as an empty object that keeps its keys in insertion order, so the order of the put
    // calls below is the order of the keys in the payload. Moving a line moves its key.
    ordered_json p = ordered_json::object();
    // A generic lambda, so numbers, flags, texts and the platform's own types all pass through
    // ValueJson in one place. It writes into p by reference. A key used twice would not fail: the
    // second value would silently replace the first and keep the first one's position, so a new
    // key must be unique. The sys_, app_ and screen_ prefixes keep the three groups apart.
    auto put = [&p](const char* key, const auto& value) { p[key] = ValueJson(value); };

    // Both names are references: g points at the graphics part inside d, so it is valid only as
    // long as d is.
    const DeviceProfile& d = SystemInfo::profile();
    const GraphicsCapabilities& g = d.graphics;
    put("sys_batteryLevel", Battery::level());
    put("sys_batteryStatus", Battery::status());
    // The operating system text, the device model and the device type are asked of SystemInfo by
    // call, while their neighbours are read off d.
    put("sys_operatingSystem", SystemInfo::operatingSystem());
    put("sys_operatingSystemFamily", d.operatingSystemFamily);
    put("sys_processorType", d.processorType);
    put("sys_processorFrequency", d.processorFrequency);
    put("sys_processorCount", d.processorCount);
    put("sys_systemMemorySize", d.systemMemorySize);
    put("sys_deviceModel", SystemInfo::deviceModel());
    put("sys_supportsAccelerometer", d.features.supportsAccelerometer);
    put("sys_supportsGyroscope", d.features.supportsGyroscope);
    put("sys_supportsLocationService", d.features.supportsLocationService);
    put("sys_supportsVibration", d.features.supportsVibration);
    put("sys_supportsAudio", d.features.supportsAudio);
    put("sys_deviceType", SystemInfo::deviceType());
    // Graphics values come from two levels: memory size, names and version text sit on d itself,
    // the identifiers, capabilities and limits on g. The lines are interleaved because key order
    // decides their place, not the source, so sorting them by source would reorder the payload.
    put("sys_graphicsMemorySize", d.graphicsMemorySize);
    put("sys_graphicsDeviceName", d.graphicsDeviceName);
    put("sys_graphicsDeviceVendor", d.graphicsDeviceVendor);
    put("sys_graphicsDeviceID", g.graphicsDeviceID);
    put("sys_graphicsDeviceVendorID", g.graphicsDeviceVendorID);
    put("sys_graphicsDeviceType", g.graphicsDeviceType);
    put("sys_graphicsUVStartsAtTop", g.graphicsUVStartsAtTop);
    put("sys_graphicsDeviceVersion", d.graphicsDeviceVersion);
    put("sys_graphicsShaderLevel", g.graphicsShaderLevel);
    put("sys_graphicsMultiThreaded", g.graphicsMultiThreaded);
    put("sys_renderingThreadingMode", g.renderingThreadingMode);
    put("sys_hasHiddenSurfaceRemovalOnGPU", g.hasHiddenSurfaceRemovalOnGPU);
    put("sys_hasDynamicUniformArrayIndexingInFragmentShaders",
        g.hasDynamicUniformArrayIndexingInFragmentShaders);
    put("sys_supportsShadows", g.supportsShadows);
    put("sys_supportsRawShadowDepthSampling", g.supportsRawShadowDepthSampling);
    put("sys_supportsMotionVectors", g.supportsMotionVectors);
    put("sys_supports3DTextures", g.supports3DTextures);
    put("sys_supports2DArrayTextures", g.supports2DArrayTextures);
    put("sys_supports3DRenderTextures", g.supports3DRenderTextures);
    put("sys_supportsCubemapArrayTextures", g.supportsCubemapArrayTextures);
    put("sys_copyTextureSupport", g.copyTextureSupport);
    put("sys_supportsComputeShaders", g.supportsComputeShaders);
    put("sys_supportsGeometryShaders", g.supportsGeometryShaders);
    put("sys_supportsTessellationShaders", g.supportsTessellationShaders);
    put("sys_supportsInstancing", g.supportsInstancing);
    put("sys_supportsHardwareQuadTopology", g.supportsHardwareQuadTopology);
    put("sys_supports32bitsIndexBuffer", g.supports32bitsIndexBuffer);
    put("sys_supportsSparseTextures", g.supportsSparseTextures);
    put("sys_supportedRenderTargetCount", g.supportedRenderTargetCount);
    put("sys_supportsSeparatedRenderTargetsBlend", g.supportsSeparatedRenderTargetsBlend);
    put("sys_supportedRandomWriteTargetCount", g.supportedRandomWriteTargetCount);
    put("sys_supportsMultisampledTextures", g.supportsMultisampledTextures);
    put("sys_supportsMultisampleAutoResolve", g.supportsMultisampleAutoResolve);
    put("sys_supportsTextureWrapMirrorOnce", g.supportsTextureWrapMirrorOnce);
    put("sys_usesReversedZBuffer", g.usesReversedZBuffer);
    put("sys_npotSupport", g.npotSupport);
    put("sys_maxTextureSize", g.maxTextureSize);
    put("sys_maxCubemapSize", g.maxCubemapSize);
    put("sys_maxComputeBufferInputsVertex", g.maxComputeBufferInputsVertex);
    put("sys_maxComputeBufferInputsFragment", g.maxComputeBufferInputsFragment);
    put("sys_maxComputeBufferInputsGeometry", g.maxComputeBufferInputsGeometry);
    put("sys_maxComputeBufferInputsDomain", g.maxComputeBufferInputsDomain);
    put("sys_maxComputeBufferInputsHull", g.maxComputeBufferInputsHull);
    put("sys_maxComputeBufferInputsCompute", g.maxComputeBufferInputsCompute);
    put("sys_maxComputeWorkGroupSize", g.maxComputeWorkGroupSize);
    put("sys_maxComputeWorkGroupSizeX", g.maxComputeWorkGroupSizeX);
    put("sys_maxComputeWorkGroupSizeY", g.maxComputeWorkGroupSizeY);
    put("sys_maxComputeWorkGroupSizeZ", g.maxComputeWorkGroupSizeZ);
    put("sys_supportsAsyncCompute", g.supportsAsyncCompute);
    put("sys_supportsGraphicsFence", g.supportsGraphicsFence);
    put("sys_supportsAsyncGPUReadback", g.supportsAsyncGPUReadback);
    put("sys_supportsRayTracing", g.supportsRayTracing);
    put("sys_supportsSetConstantBuffer", g.supportsSetConstantBuffer);
    put("sys_minConstantBufferOffsetAlignment", g.minConstantBufferOffsetAlignment);
    put("sys_hasMipMaxLevel", g.hasMipMaxLevel);
    put("sys_supportsMipStreaming", g.supportsMipStreaming);
    put("sys_usesLoadStoreActions", g.usesLoadStoreActions);

    // The app_ group mixes three sources: fields of env, calls on ApplicationEnvironment and calls
    // on Application. The key does not tell which one supplies the value.
    const AppEnvironment& env = ApplicationEnvironment::current();
    put("app_isPlaying", Application::isPlaying());
    put("app_isFocused", ApplicationEnvironment::isFocused());
    put("app_buildGUID", env.buildGUID);
    put("app_runInBackground", env.runInBackground);
    put("app_isBatchMode", env.isBatchMode);
    put("app_absoluteURL", env.absoluteURL);
    put("app_vexelVersion", env.vexelVersion);
    put("app_installerName", env.installerName);
    put("app_installMode", env.installMode);
    put("app_sandboxType", env.sandboxType);
    put("app_targetFrameRate", Application::targetFrameRate());
    put("app_backgroundLoadingPriority", env.backgroundLoadingPriority);
    put("app_platform", Application::platform());
    put("app_isMobilePlatform", Application::isMobilePlatform());
    put("app_isConsolePlatform", env.isConsolePlatform);
    put("app_systemLanguage", env.systemLanguage);
    put("app_internetReachability", ApplicationEnvironment::internetReachability());
    put("app_isEditor", Application::isEditor());

    put("screen_brightness", Screen::brightness());
    put("screen_dpi", Screen::dpi());
    put("screen_height", Screen::height());
    put("screen_orientation", Screen::orientation());
    put("screen_width", Screen::width());
    // The resolution is flattened into one key per part, height before width: 1920 wide by 1080
    // high gives screen_currentResolution_height 1080, then screen_currentResolution_width 1920.
    put("screen_currentResolution_height", Screen::currentResolution().height);
    put("screen_currentResolution_width", Screen::currentResolution().width);
    put("screen_currentResolution_refreshRate", Screen::currentResolution().refreshRate);
    put("screen_fullScreen", Screen::fullScreen());
    put("screen_sleepTimeout", Screen::sleepTimeout());
    put("screen_autorotateToPortrait", Screen::autorotateToPortrait());
    put("screen_fullScreenMode", Screen::fullScreenMode());
    // Reached only when every reading above has succeeded, since a throw from any of them leaves
    // the function before this point.
    return p;
}
}  // namespace

// Returns one of two shapes, never a mixture: the full set of sys_, app_ and screen_ keys, or an
// object whose single key is "err". A caller that needs a particular reading must allow for the
// second shape. Nothing is kept between calls, so each call goes through all the readings again.
ordered_json ZentroAnalyticsBase::GetRunProps() {
    try {
        // The half-filled object is local to ReadRunProps, so unwinding destroys it before the
        // handler runs. The handler takes any thrown type, not just standard exceptions, so a
        // failed reading becomes a payload instead of an error in the caller.
        return ReadRunProps();
    } catch (...) {
        // Whatever was read before the failure is dropped: a partial snapshot
        // would look complete to the server.
        const std::string message =
            RUN_PROPS_FAILURE_PREFIX + Vexel::ExceptionToString(std::current_exception());
        // The same text goes to the developer log and into the payload, so the two can be matched.
        Vexel::Debug::LogWarning(message);
        ordered_json failed = ordered_json::object();
        // No reading uses the key "err", so its presence alone marks a failed snapshot. Its value
        // here is a plain string, the prefix followed by the exception's text, not the ClassName
        // and Message object that ExceptionRecord sends under the same key.
        failed["err"] = message;
        return failed;
    }
}

}  // namespace Zentro::Zentlib
