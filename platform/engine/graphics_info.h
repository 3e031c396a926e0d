#pragma once
// What the graphics device can do, as the player reports it. The name, vendor,
// version and memory of the device are in the device profile; this is the
// rest. A headless player renders nothing, so its null device supports nothing.
#include <string>

namespace Vexel {

enum class GraphicsDeviceType {
    Null = 0,
    OpenGLCore = 1,
    OpenGLES3 = 2,
    Vulkan = 3,
    Metal = 4,
    Direct3D11 = 5,
    Direct3D12 = 6
};
const char* EnumName(GraphicsDeviceType type);

enum class RenderingThreadingMode {
    Direct = 0,
    SingleThreaded = 1,
    MultiThreaded = 2,
    GraphicsJobs = 3
};
const char* EnumName(RenderingThreadingMode mode);

// Flags; the name of a combination lists its flags, "Basic, Copy3D".
enum class CopyTextureSupport {
    None = 0,
    Basic = 1,
    Copy3D = 2,
    DifferentTypes = 4,
    TextureToRT = 8,
    RTToTexture = 16
};
constexpr CopyTextureSupport operator|(CopyTextureSupport a, CopyTextureSupport b) {
    return static_cast<CopyTextureSupport>(static_cast<int>(a) | static_cast<int>(b));
}
std::string EnumName(CopyTextureSupport flags);

// Non-power-of-two texture support.
enum class NPOTSupport { None = 0, Restricted = 1, Full = 2 };
const char* EnumName(NPOTSupport support);

struct GraphicsCapabilities {
    int graphicsDeviceID = 0;
    int graphicsDeviceVendorID = 0;
    GraphicsDeviceType graphicsDeviceType = GraphicsDeviceType::Null;
    bool graphicsUVStartsAtTop = false;
    int graphicsShaderLevel = 0;
    bool graphicsMultiThreaded = false;
    RenderingThreadingMode renderingThreadingMode = RenderingThreadingMode::Direct;
    bool hasHiddenSurfaceRemovalOnGPU = false;
    bool hasDynamicUniformArrayIndexingInFragmentShaders = false;
    bool supportsShadows = false;
    bool supportsRawShadowDepthSampling = false;
    bool supportsMotionVectors = false;
    bool supports3DTextures = false;
    bool supports2DArrayTextures = false;
    bool supports3DRenderTextures = false;
    bool supportsCubemapArrayTextures = false;
    CopyTextureSupport copyTextureSupport = CopyTextureSupport::None;
    bool supportsComputeShaders = false;
    bool supportsGeometryShaders = false;
    bool supportsTessellationShaders = false;
    bool supportsInstancing = false;
    bool supportsHardwareQuadTopology = false;
    bool supports32bitsIndexBuffer = false;
    bool supportsSparseTextures = false;
    int supportedRenderTargetCount = 0;
    bool supportsSeparatedRenderTargetsBlend = false;
    int supportedRandomWriteTargetCount = 0;
    int supportsMultisampledTextures = 0;  // a count, not a flag
    bool supportsMultisampleAutoResolve = false;
    int supportsTextureWrapMirrorOnce = 0;  // a count, not a flag
    bool usesReversedZBuffer = false;
    NPOTSupport npotSupport = NPOTSupport::None;
    int maxTextureSize = 0;
    int maxCubemapSize = 0;
    int maxComputeBufferInputsVertex = 0;
    int maxComputeBufferInputsFragment = 0;
    int maxComputeBufferInputsGeometry = 0;
    int maxComputeBufferInputsDomain = 0;
    int maxComputeBufferInputsHull = 0;
    int maxComputeBufferInputsCompute = 0;
    int maxComputeWorkGroupSize = 0;
    int maxComputeWorkGroupSizeX = 0;
    int maxComputeWorkGroupSizeY = 0;
    int maxComputeWorkGroupSizeZ = 0;
    bool supportsAsyncCompute = false;
    bool supportsGraphicsFence = false;
    bool supportsAsyncGPUReadback = false;
    bool supportsRayTracing = false;
    bool supportsSetConstantBuffer = false;
    bool minConstantBufferOffsetAlignment = false;
    bool hasMipMaxLevel = false;
    bool supportsMipStreaming = false;
    bool usesLoadStoreActions = false;

    static GraphicsCapabilities NullDevice();
    // A current phone GPU on OpenGL ES 3.2.
    static GraphicsCapabilities MobileGles32();
};

}  // namespace Vexel
