/*
 * Gives the graphics enums their printed names and builds two ready-made capability sets, one for
 * a device that supports nothing and one for a phone. The single-value enums map through a switch
 * with a fallback after it, while the copy flags are joined into a list. Both sets start from the
 * field defaults in the header, so a field added there takes its default in each until it is set
 * here.
 */
#include "platform/engine/graphics_info.h"

namespace Vexel {

const char* EnumName(GraphicsDeviceType type) {
    switch (type) {
        case GraphicsDeviceType::Null:
            return "Null";
        case GraphicsDeviceType::OpenGLCore:
            return "OpenGLCore";
        case GraphicsDeviceType::OpenGLES3:
            return "OpenGLES3";
        case GraphicsDeviceType::Vulkan:
            return "Vulkan";
        case GraphicsDeviceType::Metal:
            return "Metal";
        case GraphicsDeviceType::Direct3D11:
            return "Direct3D11";
        case GraphicsDeviceType::Direct3D12:
            return "Direct3D12";
    }
    // Reached only by a number cast to the enum that matches no enumerator, such as 9.
    return "Null";
}

const char* EnumName(RenderingThreadingMode mode) {
    switch (mode) {
        case RenderingThreadingMode::Direct:
            return "Direct";
        case RenderingThreadingMode::SingleThreaded:
            return "SingleThreaded";
        case RenderingThreadingMode::MultiThreaded:
            return "MultiThreaded";
        case RenderingThreadingMode::GraphicsJobs:
            return "GraphicsJobs";
    }
    return "Direct";
}

// The names follow the table's order: 5 gives "Basic, DifferentTypes". 33 gives "33", because bit
// 32 is not in the table.
std::string EnumName(CopyTextureSupport flags) {
    static constexpr struct {
        CopyTextureSupport flag;
        const char* name;
    } NAMES[] = {{CopyTextureSupport::Basic, "Basic"},
                 {CopyTextureSupport::Copy3D, "Copy3D"},
                 {CopyTextureSupport::DifferentTypes, "DifferentTypes"},
                 {CopyTextureSupport::TextureToRT, "TextureToRT"},
                 {CopyTextureSupport::RTToTexture, "RTToTexture"}};
    const int bits = static_cast<int>(flags);
    // Zero needs its own answer, since the loop would match no flag and leave the text empty.
    if (bits == 0) return "None";
    std::string text;
    int named = 0;
    for (auto& n : NAMES) {
        const int bit = static_cast<int>(n.flag);
        if ((bits & bit) == 0) continue;
        // Collects the bits that found a name, to be compared with the whole value at the end.
        named |= bit;
        if (!text.empty()) text += ", ";
        text += n.name;
    }
    // Bits without a name leave the number, so nothing is misreported.
    return named == bits ? text : std::to_string(bits);
}

const char* EnumName(NPOTSupport support) {
    switch (support) {
        case NPOTSupport::None:
            return "None";
        case NPOTSupport::Restricted:
            return "Restricted";
        case NPOTSupport::Full:
            return "Full";
    }
    return "None";
}

GraphicsCapabilities GraphicsCapabilities::NullDevice() {
    // The empty braces take each field's default: false, zero, or the enum's zero value.
    return GraphicsCapabilities{};
}

GraphicsCapabilities GraphicsCapabilities::MobileGles32() {
    // Fields not assigned below keep their defaults: both device ids stay 0, and hidden surface
    // removal, hardware quads, sparse textures, async compute and ray tracing stay off.
    GraphicsCapabilities g;
    g.graphicsDeviceType = GraphicsDeviceType::OpenGLES3;
    g.graphicsUVStartsAtTop = false;
    g.graphicsShaderLevel = 50;
    // This flag and the threading mode on the next line describe the same choice and must be
    // changed together.
    g.graphicsMultiThreaded = true;
    g.renderingThreadingMode = RenderingThreadingMode::MultiThreaded;
    g.hasDynamicUniformArrayIndexingInFragmentShaders = true;
    g.supportsShadows = true;
    g.supportsRawShadowDepthSampling = true;
    g.supportsMotionVectors = true;
    g.supports3DTextures = true;
    g.supports2DArrayTextures = true;
    g.supports3DRenderTextures = true;
    g.supportsCubemapArrayTextures = true;
    // All five flags, 1 + 2 + 4 + 8 + 16 = 31, so EnumName lists every name.
    g.copyTextureSupport = CopyTextureSupport::Basic | CopyTextureSupport::Copy3D |
                           CopyTextureSupport::DifferentTypes | CopyTextureSupport::TextureToRT |
                           CopyTextureSupport::RTToTexture;
    g.supportsComputeShaders = true;
    g.supportsGeometryShaders = true;
    g.supportsTessellationShaders = true;
    g.supportsInstancing = true;
    g.supports32bitsIndexBuffer = true;
    g.supportedRenderTargetCount = 8;
    g.supportsSeparatedRenderTargetsBlend = true;
    g.supportedRandomWriteTargetCount = 4;
    // An int field, so it takes 1 where its neighbours take true.
    g.supportsMultisampledTextures = 1;
    g.supportsMultisampleAutoResolve = true;
    g.supportsTextureWrapMirrorOnce = 1;
    g.usesReversedZBuffer = false;
    g.npotSupport = NPOTSupport::Full;
    g.maxTextureSize = 8192;
    g.maxCubemapSize = 8192;
    g.maxComputeBufferInputsVertex = 16;
    g.maxComputeBufferInputsFragment = 16;
    g.maxComputeBufferInputsGeometry = 16;
    g.maxComputeBufferInputsDomain = 16;
    g.maxComputeBufferInputsHull = 16;
    // The compute stage has a higher limit than the five graphics stages above, 24 against 16.
    g.maxComputeBufferInputsCompute = 24;
    g.maxComputeWorkGroupSize = 512;
    g.maxComputeWorkGroupSizeX = 512;
    g.maxComputeWorkGroupSizeY = 512;
    // Z is limited to 64 while X and Y reach 512, so the axes are not interchangeable.
    g.maxComputeWorkGroupSizeZ = 64;
    g.supportsGraphicsFence = true;
    g.supportsAsyncGPUReadback = true;
    g.supportsSetConstantBuffer = true;
    // The field is a bool, so it cannot carry an alignment in bytes.
    g.minConstantBufferOffsetAlignment = true;
    g.hasMipMaxLevel = true;
    g.supportsMipStreaming = true;
    g.usesLoadStoreActions = true;
    return g;
}

}  // namespace Vexel
