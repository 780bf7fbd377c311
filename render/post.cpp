/*
 * Turns a rendered scene into the window image through a series of full-screen quad draws, and
 * adds volumetric light to a scene target. The init functions must run first: they create the
 * textures and framebuffers that the later draws reuse. In runPostChain the scene feeds the bloom
 * blur and both streak directions, the composite merges the results, antialiasing reads the
 * composite, and a copy fills the window. renderVolumetric runs separately but uses the same blur
 * code. Passes hand images on only through textures, so their order matters.
 */
#include "render/post.h"

#include "render/loader.h"

// Every pass here draws the quad without a depth test.
static const RenderState& screenState() { return kStateOverlay; }

static RenderTarget framebufferTarget(FramebufferHandle framebuffer, int32_t width,
                                      int32_t height) {
    return {framebuffer, 0, 0, width, height};
}

// Emptying the list first keeps a material that is drawn many times from growing with every pass.
// Program and blend stay as the init function set them, which is how the additive blend of the
// volumetric copy lasts from call to call.
static Material& resetScreenMaterial(Material& material) {
    material.uniforms.count = 0;
    appendScreenQuadUniforms(material.uniforms);
    return material;
}

// ---- blur chain -----------------------------------------------------------------------------

BlurChain& initBlurChain(BlurChain& chain, GpuDevice* device, int32_t width, int32_t height,
                         const GpuMesh& quad, ProgramHandle program, TextureHandle textureA,
                         TextureHandle textureB, int32_t kind) {
    chain.device = device;
    chain.width = width;
    chain.height = height;
    chain.quad = quad;
    chain.material.program = program;
    // A handle with an index of zero or more is used as it is. initVolumetric passes its light
    // texture this way, so framebufferA writes straight into it.
    chain.textureA = textureA.index >= 0 ? textureA
                                          : createRenderTargetTexture(device, width, height, kind);
    chain.textureB = textureB.index >= 0 ? textureB
                                          : createRenderTargetTexture(device, width, height, kind);
    // The framebuffers attach the handles stored in the chain, so both textures must be settled
    // before this point.
    chain.framebufferA = createFramebuffer(device, &chain.textureA, 1);
    chain.framebufferB = createFramebuffer(device, &chain.textureB, 1);
    return chain;
}

// Draws at the chain's size whatever the size of source. source must not be the texture behind
// framebuffer, because sampling a texture while rendering into it is undefined in OpenGL.
static void blurPass(BlurChain& chain, TextureHandle source, Vec2 step,
                     FramebufferHandle framebuffer, const UniformList* extra) {
    Material& m = resetScreenMaterial(chain.material);
    appendUniform(m.uniforms, uniformTexture("s_", source));
    appendUniform(m.uniforms, uniformVec2("_m", step.x, step.y));
    // Needed on every pass, because the reset above dropped what the previous pass appended.
    if (extra)
        for (int32_t i = 0; i < extra->count; ++i) appendUniform(m.uniforms, extra->items[i]);
    drawMesh(chain.device, m, framebufferTarget(framebuffer, chain.width, chain.height),
             screenState(), chain.quad);
}

// Pass p of the ping-pong: iteration p / 2, horizontal when p is even. Its step in texels, 0 when
// the iteration is past that direction's count.
static float blurPassStep(int32_t p, int32_t countH, int32_t countV) {
    // With countH = 1 and countV = 3, passes 0 to 5 get the steps 1, 1, 0, 2, 0, 3.
    const int32_t count = p % 2 == 0 ? countH : countV;
    return p / 2 < count ? static_cast<float>(p / 2 + 1) : 0.0f;
}

// The first loop counts the passes to draw, the second draws them and picks each target by
// counting back from the last. With countH = 1 and countV = 3, passes 0, 1, 3 and 5 are kept, so
// the targets are B, A, B, A. With both counts 0 nothing is drawn and texture A keeps its content.
BlurChain& blurIterations(BlurChain& chain, TextureHandle source, int32_t countH,
                          int32_t countV, const UniformList* extra) {
    const int32_t passes = 2 * (countH > countV ? countH : countV);
    // A pass with a zero step copies its input (the nine weights sum to 1), so it is left out
    // and the passes around it ping-pong directly; the first pass stays, as it may reduce a
    // source of another size. The outputs alternate so that the last lands in texture A; when
    // that would make the first pass write the source it reads, every pass runs as written.
    auto kept = [&](int32_t p) { return p == 0 || blurPassStep(p, countH, countV) != 0.0f; };
    int32_t count = 0;
    for (int32_t p = 0; p < passes; ++p) count += kept(p) ? 1 : 0;
    // An odd count makes the first pass write A, an even one B. Take source = texture A, countH =
    // 3, countV = 0: passes 0, 2 and 4 are kept, and the first would write the A it reads.
    // skipping is then false and all six passes run, starting in B.
    const bool skipping = source != (count % 2 == 1 ? chain.textureA : chain.textureB);
    if (!skipping) count = passes;
    TextureHandle input = source;
    for (int32_t p = 0, k = 0; p < passes; ++p) {
        if (skipping && !kept(p)) continue;
        // k counts drawn passes, not p, so the alternation holds across skipped ones. The last has
        // k = count - 1, which gives 0 and so texture A.
        const bool intoA = (count - 1 - k) % 2 == 0;
        const float step = blurPassStep(p, countH, countV);
        // Dividing by the chain's size turns texels into texture coordinates. On a chain 960 wide
        // a step of 1 is 1 / 960, which covers two texels of a source 1920 wide.
        const Vec2 texels = p % 2 == 0 ? Vec2{step / static_cast<float>(chain.width), 0.0f}
                                       : Vec2{0.0f, step / static_cast<float>(chain.height)};
        blurPass(chain, input, texels, intoA ? chain.framebufferA : chain.framebufferB, extra);
        input = intoA ? chain.textureA : chain.textureB;
        ++k;
    }
    return chain;
}

BlurChain& blurIterations(BlurChain& chain, TextureHandle source, int32_t countH,
                          int32_t countV) {
    return blurIterations(chain, source, countH, countV, nullptr);
}

// ---- streaks --------------------------------------------------------------------------------

int32_t streakLevels(int32_t halfWidth) {
    int32_t n = 1;
    // 64-bit, because the power of four above the largest int32_t is 4^16, which does not fit in
    // 32 bits.
    int64_t reach = 4;
    // For a halfWidth of 960, reach runs 4, 16, 64, 256, 1024 and n ends at 5. An exact power such
    // as 256 gives 4, and anything up to 4 gives 1.
    while (reach < halfWidth) {
        reach *= 4;
        ++n;
    }
    return n;
}

static void initStreaks(StreakPass& s, GpuDevice* device, const GpuMesh& quad,
                        ProgramHandle program, int32_t width, int32_t height) {
    s.device = device;
    s.width = width;
    s.height = height;
    // The width alone sets the level count, and both streak directions use it.
    s.levels = streakLevels(width);
    s.quad = quad;
    s.material.program = program;
    for (int p = 0; p < 3; ++p) {
        s.first[p] = createRenderTargetTexture(device, width, height, kFormatR11g11b10f);
        s.second[p] = createRenderTargetTexture(device, width, height, kFormatR11g11b10f);
        // Both textures of a pair hang on one framebuffer, so a single draw can write them
        // together.
        const TextureHandle textures[2] = {s.first[p], s.second[p]};
        s.framebuffer[p] = createFramebuffer(device, textures, 2);
    }
}

// The sign of level reaches the shader unchanged. first and second must not belong to the pair
// being written.
static void streakPass(StreakPass& s, int32_t level, TextureHandle first, TextureHandle second,
                       Vec2 step,
                       Vec3 tint, int32_t pair) {
    Material& m = resetScreenMaterial(s.material);
    appendUniform(m.uniforms, uniformInt("_S", level));
    appendUniform(m.uniforms, uniformTexture("s_", first));
    appendUniform(m.uniforms, uniformTexture("t_", second));
    appendUniform(m.uniforms, uniformVec2("_m", step.x, step.y));
    appendUniform(m.uniforms, uniformVec3("q_", tint));
    drawMesh(s.device, m, framebufferTarget(s.framebuffer[pair], s.width, s.height), screenState(),
             s.quad);
}

// Level a then a + 1 per round; the last pass of a direction carries a negative level and
// leaves the two-sided streak in the result pair's first texture.
static void streakDirection(StreakPass& s, TextureHandle scene, Vec2 step, Vec3 tint,
                            int32_t result) {
    // With levels = 5 the passes carry 0, 1, 2, 3, 4 and -5, so an odd count costs one extra pass;
    // with levels = 4 they carry 0, 1, 2 and -3. Each round goes through the scratch pair and
    // back, so it ends in the result pair and no pass reads the pair it writes.
    for (int32_t a = 0; a < s.levels; a += 2) {
        const TextureHandle first = a == 0 ? scene : s.first[result];
        const TextureHandle second = a == 0 ? scene : s.second[result];
        streakPass(s, a, first, second, step, tint, kStreakPairT);
        // a + 1 is at least 1, so the negated value cannot be mistaken for level 0.
        const int32_t next = a + 2 < s.levels ? a + 1 : -(a + 1);
        streakPass(s, next, s.first[kStreakPairT], s.second[kStreakPairT], step, tint, result);
    }
}

// ---- post chain -----------------------------------------------------------------------------

static void initColourPass(GpuDevice* device, int32_t width, int32_t height, const GpuMesh& quad,
                           ProgramHandle program, GpuDevice*& outDevice, int32_t& outWidth,
                           int32_t& outHeight, GpuMesh& outQuad, Material& material,
                           TextureHandle& texture, FramebufferHandle& framebuffer) {
    // The outputs are separate references because CompositePass and AntialiasPass are unrelated
    // types that share these fields.
    outDevice = device;
    outWidth = width;
    outHeight = height;
    outQuad = quad;
    material.program = program;
    texture = createRenderTargetTexture(device, width, height, kFormatRgba8);
    framebuffer = createFramebuffer(device, &texture, 1);
}

// width and height are the render size, which may differ from the window's. Composite and
// antialias use it in full, bloom and streaks take half, and only the last copy uses the window
// size.
PostChain& initPostChain(PostChain& post, GpuDevice* device, const GpuMesh& quad,
                         const ProgramSet& programs, int32_t width, int32_t height,
                         int32_t windowWidth, int32_t windowHeight) {
    post.device = device;
    post.windowWidth = windowWidth;
    post.windowHeight = windowHeight;
    // Integer division drops an odd texel: a height of 1081 gives 540.
    const int32_t hw = width / 2, hh = height / 2;
    initBlurChain(post.bloom, device, hw, hh, quad, program(programs, ProgramId::Blur),
                  kNoTexture, kNoTexture, kFormatR11g11b10f);
    initStreaks(post.streaks, device, quad, program(programs, ProgramId::Streak), hw, hh);
    CompositePass& c = post.composite;
    initColourPass(device, width, height, quad, program(programs, ProgramId::Composite), c.device,
                   c.width, c.height, c.quad, c.material, c.texture, c.framebuffer);
    AntialiasPass& a = post.antialias;
    initColourPass(device, width, height, quad, program(programs, ProgramId::Antialias), a.device,
                   a.width, a.height, a.quad, a.material, a.texture, a.framebuffer);
    a.noise = textureSetTexture(TextureSetId::Noise, TextureOutput::Albedo);
    post.quad = quad;
    post.copy.program = program(programs, ProgramId::Copy);
    return post;
}

void runPostChain(PostChain& post, int32_t timeMs, TextureHandle sceneColour, Vec3 bloomWeight,
                  Vec3 tintH, Vec3 tintV, Vec3 streakWeight, Vec3 lift, Vec3 gamma, Vec3 gain) {
    // Bloom at half size from the full-size scene (linear filtering does the reduction).
    blurIterations(post.bloom, sceneColour, 4, 4);

    // Streaks, one texel of the half-size targets per step.
    StreakPass& s = post.streaks;
    // Both directions use the scratch pair, so they run one after the other. The horizontal result
    // survives because the vertical run writes only the scratch pair and its own.
    streakDirection(s, sceneColour, {1.0f / static_cast<float>(s.width), 0.0f}, tintH, kStreakPairH);
    streakDirection(s, sceneColour, {0.0f, 1.0f / static_cast<float>(s.height)}, tintV, kStreakPairV);

    // Composite.
    CompositePass& c = post.composite;
    {
        // Last reader of sceneColour in the chain; the scene must stay unchanged until this draw.
        // The bloom and streak textures are half this target's size and are sampled over the same
        // quad.
        Material& m = resetScreenMaterial(c.material);
        UniformList& u = m.uniforms;
        appendUniform(u, uniformTexture("s_", sceneColour));
        appendUniform(u, uniformTexture("t_", post.bloom.textureA));
        appendUniform(u, uniformTexture("u_", s.first[kStreakPairH]));
        appendUniform(u, uniformTexture("v_", s.first[kStreakPairV]));
        appendUniform(u, uniformFloat("_q", 10.0f));
        appendUniform(u, uniformFloat("H_", 1.2f));
        appendUniform(u, uniformFloat("c_", 1.0f));
        appendUniform(u, uniformVec3("_d", bloomWeight));
        appendUniform(u, uniformVec3("p_", streakWeight));
        appendUniform(u, uniformVec3("_A", lift));
        appendUniform(u, uniformVec3("_u", gamma));
        appendUniform(u, uniformVec3("_t", gain));
        appendTimeUniforms(u, timeMs);
        appendTargetSizeUniforms(u, c.width, c.height);
        drawMesh(c.device, m, framebufferTarget(c.framebuffer, c.width, c.height), screenState(),
                 c.quad);
    }

    // Antialias and dither.
    AntialiasPass& a = post.antialias;
    {
        // Reads the composite's texture, so it needs a full-size target of its own.
        Material& m = resetScreenMaterial(a.material);
        UniformList& u = m.uniforms;
        appendUniform(u, uniformTexture("_V", a.noise));
        appendUniform(u, uniformTexture("s_", c.texture));
        appendTimeUniforms(u, timeMs);
        appendTargetSizeUniforms(u, a.width, a.height);
        drawMesh(a.device, m, framebufferTarget(a.framebuffer, a.width, a.height), screenState(),
                 a.quad);
    }

    // Stretched over the window.
    Material& m = resetScreenMaterial(post.copy);
    appendUniform(m.uniforms, uniformTexture("s_", a.texture));
    drawMesh(post.device, m,
             framebufferTarget(kWindowFramebuffer, post.windowWidth, post.windowHeight),
             screenState(), post.quad);
}

// ---- volumetric light -----------------------------------------------------------------------

VolumetricPass& initVolumetric(VolumetricPass& vol, GpuDevice* device, int32_t width,
                               int32_t height, int32_t steps, const GpuMesh& quad,
                               const ProgramSet& programs) {
    vol.device = device;
    vol.width = width;
    vol.height = height;
    vol.steps = steps;
    vol.noise = textureSetTexture(TextureSetId::Noise, TextureOutput::Albedo);
    vol.quad = quad;
    vol.march.program = program(programs, ProgramId::Volumetric);
    vol.add.program = program(programs, ProgramId::Copy);
    // With a source alpha of 1, light of 0.2 over a scene value of 0.3 gives 0.5. Without blending
    // the copy would replace the scene.
    vol.add.blend = {GL_FUNC_ADD, GL_FUNC_ADD, GL_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE, GL_ONE};
    const int32_t hw = width / 2, hh = height / 2;
    vol.lightTexture = createRenderTargetTexture(device, hw, hh, kFormatR11g11b10f);
    vol.lightFramebuffer = createFramebuffer(device, &vol.lightTexture, 1);
    // Must follow the creation of the light texture, which becomes the chain's texture A; only B
    // is created here.
    initBlurChain(vol.blur, device, hw, hh, quad, program(programs, ProgramId::DepthBlur),
                  vol.lightTexture, kNoTexture, kFormatR11g11b10f);
    return vol;
}

void renderVolumetric(const LightSet& lights, VolumetricPass& vol, int32_t timeMs,
                      const RenderTarget& target, TextureHandle sceneDepth,
                      const CameraMatrices& camera, float farPlane, const FogParams& fog) {
    // Has to match the halving in initVolumetric, which fixed the size of the light texture.
    const int32_t hw = vol.width / 2, hh = vol.height / 2;

    // March at half size.
    Material& m = vol.march;
    // Reset by hand, because this pass takes the camera's screen uniforms in place of those
    // resetScreenMaterial adds.
    m.uniforms.count = 0;
    UniformList& u = m.uniforms;
    appendScreenCameraUniforms(u, camera);
    appendTargetSizeUniforms(u, hw, hh);
    appendTimeUniforms(u, timeMs);
    // The march covers the screen and has no object of its own, hence the identity where queueDraw
    // passes an item's model matrix.
    appendLightUniforms(u, lights.ambient, lights.lights, lights.lightCameras, lights.shadowMaps,
                        kMat4Identity);
    appendFogUniforms(u, fog.colour, fog.density);
    appendUniform(u, uniformTexture("_i", sceneDepth));
    appendUniform(u, uniformTexture("_V", vol.noise));
    appendUniform(u, uniformFloat("_s", fog.phaseG));
    appendUniform(u, uniformFloat("d_", fog.volumetricIntensity));
    appendUniform(u, uniformInt("_G", vol.steps));
    drawMesh(vol.device, m, framebufferTarget(vol.lightFramebuffer, hw, hh), screenState(), vol.quad);

    // One depth-aware blur iteration (steps of one half-size texel).
    Uniform extraItems[4] = {uniformTexture("_i", sceneDepth), uniformFloat("f_", 100.0f),
                             uniformFloat("L_", 1.0f), uniformFloat("K_", farPlane)};
    // Refers to the local array without copying it, so extraItems must live until blurIterations
    // returns.
    const UniformList extra = {4, extraItems};
    // Two passes, horizontal into B and vertical back into A. As A is the light texture, the copy
    // below reads the blurred image through the same handle.
    blurIterations(vol.blur, vol.lightTexture, 1, 1, &extra);

    // Added onto the scene at full weight (the light texture has no alpha, so it reads as 1).
    Material& add = resetScreenMaterial(vol.add);
    appendUniform(add.uniforms, uniformTexture("s_", vol.lightTexture));
    drawMesh(vol.device, add, target, screenState(), vol.quad);
}
