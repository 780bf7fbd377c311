// --mesh N: one mesh slot on its own, built and packed exactly as the loader does, drawn by a
// small software rasteriser of the tool's own (not one of the show's programs): a fixed view
// from front-right-above framed by the bounding box, lit from a fixed direction. Faces seen
// from behind (the side their normal points away from) are tinted red, so winding faults show.
// With an --out name ending in ".obj" the slot is written as a Wavefront OBJ of its quads
// instead. NOCTIL_MESH_VIEW="x,y,z" sets the direction from the object to the eye.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mesh/mesh.h"
#include "mesh/objects/objects.h"
#include "tools/render/modes.h"
#include "tools/render/progress.h"
#include "tools/render/output_file.h"
#include "tools/render/png_write.h"

namespace {

bool endsWith(const std::string& s, const char* suffix) {
    const std::string x = suffix;
    return s.size() >= x.size() && s.compare(s.size() - x.size(), x.size(), x) == 0;
}

// The slot's finished quad mesh, as the loader has it just before packing.
void buildFinished(int32_t slot, MeshPool& pool, Mesh& output) {
    createMesh(output, kOutputMeshCapacity, kOutputMeshCapacity);
    resetPool(pool);
    meshTableRow(slot).builder(output, pool);
    // Compaction can change vertex count and indices, so it comes before a caller reads either.
    if (output.needsCompaction) compactVertices(output);
}

// Positions, texture coordinates and normals are written in three passes over the same vertex
// list, so one index serves all three in a face. Returns 1 when the file cannot be opened or
// committed; mesh and pool are freed on each path.
int writeObj(int32_t slot, const std::string& path) {
    MeshPool pool;
    createMeshPool(pool);
    Mesh mesh;
    buildFinished(slot, pool, mesh);
    OutputFile out(path);
    std::string error;
    if (!out.open(&error)) {
        std::fprintf(stderr, "noctil-render: %s\n", error.c_str());
        destroyMesh(mesh);
        destroyMeshPool(pool);
        return 1;
    }
    FILE* f = out.stream();
    std::fprintf(f, "# mesh slot %d: %s\n", slot, meshTableRow(slot).name);
    std::fprintf(f, "# %d vertices, %d quads\n", mesh.vertices.count, faceCount(mesh));
    for (int32_t i = 0; i < mesh.vertices.count; ++i) {
        const Vertex& v = mesh.vertices.items[i];
        std::fprintf(f, "v %.9g %.9g %.9g\n", v.position.x, v.position.y, v.position.z);
    }
    for (int32_t i = 0; i < mesh.vertices.count; ++i) {
        const Vertex& v = mesh.vertices.items[i];
        std::fprintf(f, "vt %.9g %.9g\n", v.texCoord.x, v.texCoord.y);
    }
    for (int32_t i = 0; i < mesh.vertices.count; ++i) {
        const Vertex& v = mesh.vertices.items[i];
        std::fprintf(f, "vn %.9g %.9g %.9g\n", v.normal.x, v.normal.y, v.normal.z);
    }
    // Four indices make one quad, and OBJ counts from 1: stored indices 0, 1, 2, 3 become "f 1/1/1
    // 2/2/2 3/3/3 4/4/4".
    for (int32_t k = 0; k < mesh.indices.count; k += 4) {
        std::fputc('f', f);
        for (int32_t c = 0; c < 4; ++c) {
            const int32_t i = mesh.indices.items[k + c] + 1;
            std::fprintf(f, " %d/%d/%d", i, i, i);
        }
        std::fputc('\n', f);
    }
    // The result is kept so that the mesh can still supply the counts for the message before it is
    // freed.
    const bool ok = out.commit(&error);
    if (ok)
        std::printf("mesh %d: %d vertices, %d quads -> %s\n", slot, mesh.vertices.count,
                    faceCount(mesh), path.c_str());
    destroyMesh(mesh);
    destroyMeshPool(pool);
    if (!ok) {
        std::fprintf(stderr, "noctil-render: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// The three axes are unit length and perpendicular, so dot products with them give view
// coordinates directly. The focal length and centre are in supersampled pixels, not output pixels.
struct Camera {
    Vec3 eye, right, up, forward;
    float focal;  // pixels per unit of x/z at the image
    float cx, cy;
};

struct ViewVertex {
    float sx, sy;   // pixel position
    float invZ;     // 1 / depth
    Vec3 normal;    // object normal over depth (for perspective-correct blending)
};

// Twice the signed area of triangle a, b, p; the sign tells on which side of the line a-b the
// point lies. With a = (0,0), b = (4,0), p = (0,3) it is 4 * 3 - 0 = 12, for an area of 6.
float edge(float ax, float ay, float bx, float by, float px, float py) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

// Row 0 is the top of the image. A depth of 0 stands for infinitely far, so it marks a pixel not
// yet drawn.
struct Raster {
    int w, h;
    std::vector<float> depth;   // 1/z, larger is nearer
    std::vector<Vec3> colour;
};

void drawTriangle(Raster& r, const Camera& cam, const Vec3 p[3], const Vec3 n[3],
                  const Vec3& light) {
    ViewVertex v[3];
    for (int i = 0; i < 3; ++i) {
        const Vec3 d = p[i] - cam.eye;
        const float z = dot(d, cam.forward);
        // There is no near clipping: one corner at or behind the eye plane drops the whole
        // triangle. The camera sits outside the bounding sphere, so geometry within the box stays
        // in front.
        if (z <= 1e-4f) return;
        v[i].invZ = 1.0f / z;
        v[i].sx = cam.cx + dot(d, cam.right) * cam.focal * v[i].invZ;
        // Image y grows downwards, hence the minus.
        v[i].sy = cam.cy - dot(d, cam.up) * cam.focal * v[i].invZ;
        v[i].normal = n[i] * v[i].invZ;
    }
    const float area = edge(v[0].sx, v[0].sy, v[1].sx, v[1].sy, v[2].sx, v[2].sy);
    // The weights below divide by this area. Its sign is kept, so triangles of both windings are
    // filled.
    if (area == 0.0f || !std::isfinite(area)) return;

    Vec3 faceNormal = cross(p[1] - p[0], p[2] - p[0]);
    const float faceLength = length(faceNormal);
    faceNormal = faceLength > 0.0f ? faceNormal / faceLength : Vec3{0.0f, 1.0f, 0.0f};
    const Vec3 centre = (p[0] + p[1] + p[2]) / 3.0f;
    // Decided from the corner order alone, not from the vertex normals, so wrong winding shows
    // even where the stored normals are right.
    const bool fromBehind = dot(faceNormal, cam.eye - centre) < 0.0f;

    // The clamped pixel box keeps the writes inside the image; a triangle wholly outside it gives
    // an empty loop.
    const int x0 = std::max(0, int(std::floor(std::min({v[0].sx, v[1].sx, v[2].sx}))));
    const int x1 = std::min(r.w - 1, int(std::ceil(std::max({v[0].sx, v[1].sx, v[2].sx}))));
    const int y0 = std::max(0, int(std::floor(std::min({v[0].sy, v[1].sy, v[2].sy}))));
    const int y1 = std::min(r.h - 1, int(std::ceil(std::max({v[0].sy, v[1].sy, v[2].sy}))));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            // Each weight is the area opposite its corner over the whole. Dividing by the signed
            // area makes all three positive inside the triangle for either winding.
            float b0 = edge(v[1].sx, v[1].sy, v[2].sx, v[2].sy, px, py) / area;
            float b1 = edge(v[2].sx, v[2].sy, v[0].sx, v[0].sy, px, py) / area;
            float b2 = 1.0f - b0 - b1;
            if (b0 < 0.0f || b1 < 0.0f || b2 < 0.0f) continue;
            const float invZ = b0 * v[0].invZ + b1 * v[1].invZ + b2 * v[2].invZ;
            const size_t at = size_t(y) * size_t(r.w) + size_t(x);
            // The depth buffer starts at 0 and 1/z is positive, so the first surface passes; at
            // equal depth the earlier triangle stays.
            if (invZ <= r.depth[at]) continue;
            r.depth[at] = invZ;
            // The corner normals carry a factor 1/z, which blends linearly on screen; dividing by
            // the blended 1/z removes it. Halfway between depths 1 and 3, invZ is 2/3, so the near
            // normal counts 0.5 / (2/3) = 0.75 and the far one 0.25.
            Vec3 nn = (v[0].normal * b0 + v[1].normal * b1 + v[2].normal * b2) / invZ;
            const float nl = length(nn);
            // Meshes drawn unlit (zero normals) and degenerate corners shade by the face.
            nn = nl > 1e-6f ? nn / nl : faceNormal;
            // Turned towards the eye so that faces seen from behind are still lit and differ by
            // their tint, not by going dark.
            if (dot(nn, cam.eye - centre) < 0.0f) nn = -nn;
            const float diffuse = std::max(0.0f, dot(nn, light));
            const float sky = 0.5f + 0.5f * nn.y;
            const Vec3 base = fromBehind ? Vec3{0.85f, 0.3f, 0.25f} : Vec3{0.86f, 0.84f, 0.78f};
            // Ambient, sky and direct light add up: a normal straight up gets 0.18 + 0.17 + 0.7 *
            // 0.795, about 0.91, and one straight down just 0.18.
            r.colour[at] = base * (0.18f + 0.17f * sky + 0.7f * diffuse);
        }
    }
}

// Clamps first, as the sum of lights can exceed 1, then applies gamma and rounds: 0.5 becomes
// about 0.73, stored as 186.
uint8_t toByte(float c) {
    c = std::pow(std::min(std::max(c, 0.0f), 1.0f), 1.0f / 2.2f);
    return uint8_t(c * 255.0f + 0.5f);
}

int writePreview(int32_t slot, const RenderOptions& options, const std::string& path) {
    MeshPool pool;
    createMeshPool(pool);
    const MeshTableRow& row = meshTableRow(slot);
    PackedMesh packed = buildPackedMesh(row.builder, pool, row.layout);
    // The packed mesh is read long after this, so it must not point into the pool.
    destroyMeshPool(pool);
    const int floats = vertexFloatCount(row.layout);

    // Framed by the bounding sphere of the box, seen from front-right-above.
    const Vec3 lo = packed.bounds.minimum, hi = packed.bounds.maximum;
    const Vec3 centre = (lo + hi) * 0.5f;
    // The floor keeps the eye apart from the centre for an empty or single-point box; the view
    // direction could not be normalized otherwise.
    const float radius = std::max(length(hi - lo) * 0.5f, 1e-3f);
    const int ss = 2;  // supersampling per axis
    Raster r;
    r.w = options.width * ss;
    r.h = options.height * ss;
    const float fovY = 0.6f;
    const float aspect = float(r.w) / float(r.h);
    // The smaller of the two half angles, so the sphere fits both ways. A 1:2 portrait image gets
    // atan(tan(0.3) * 0.5), about 0.153, instead of 0.3.
    const float halfFov = aspect >= 1.0f ? fovY * 0.5f : std::atan(std::tan(fovY * 0.5f) * aspect);
    Camera cam;
    Vec3 viewDir = normalize(Vec3{0.62f, 0.45f, 0.64f});
    // A reviewer may look from elsewhere: NOCTIL_MESH_VIEW="x,y,z" is the direction to the eye.
    if (const char* view = std::getenv("NOCTIL_MESH_VIEW")) {
        Vec3 d;
        // Fewer than three numbers or a zero vector leave the default direction in place.
        if (std::sscanf(view, "%f,%f,%f", &d.x, &d.y, &d.z) == 3 && length(d) > 0.0f)
            viewDir = normalize(d);
    }
    // At radius / sin(halfFov) the sphere just touches the view cone; 1.02 adds a small margin.
    // For a half angle of 0.3 the eye is about 3.45 radii away.
    cam.eye = centre + viewDir * (radius / std::sin(halfFov) * 1.02f);
    cam.forward = normalize(centre - cam.eye);
    // Looking almost straight up or down, the y axis is nearly parallel to the view and the cross
    // product for the right axis would vanish.
    const Vec3 worldUp = std::fabs(viewDir.y) > 0.99f ? Vec3{0.0f, 0.0f, -1.0f} : Vec3{0.0f, 1.0f, 0.0f};
    cam.right = normalize(cross(cam.forward, worldUp));
    cam.up = cross(cam.right, cam.forward);
    cam.focal = (float(r.h) * 0.5f) / std::tan(fovY * 0.5f);
    cam.cx = float(r.w) * 0.5f;
    cam.cy = float(r.h) * 0.5f;
    const Vec3 light = normalize(Vec3{-0.35f, 0.8f, 0.5f});

    r.depth.assign(size_t(r.w) * size_t(r.h), 0.0f);
    r.colour.resize(size_t(r.w) * size_t(r.h));
    for (int y = 0; y < r.h; ++y) {
        const float t = float(y) / float(r.h);
        for (int x = 0; x < r.w; ++x) r.colour[size_t(y) * size_t(r.w) + size_t(x)] = Vec3{0.05f, 0.07f, 0.1f} * (1.4f - t);
    }
    for (int32_t e = 0; e + 2 < packed.elementCount; e += 3) {
        Vec3 p[3], n[3];
        for (int c = 0; c < 3; ++c) {
            const float* f = packed.vertices + size_t(packed.indices[e + c]) * size_t(floats);
            p[c] = Vec3{f[0], f[1], f[2]};
            n[c] = Vec3{f[3], f[4], f[5]};
        }
        drawTriangle(r, cam, p, n, light);
    }

    std::vector<uint8_t> rgba(size_t(options.width) * size_t(options.height) * 4);
    for (int y = 0; y < options.height; ++y) {
        for (int x = 0; x < options.width; ++x) {
            Vec3 sum = {0.0f, 0.0f, 0.0f};
            // Averaged in linear light, before toByte applies gamma. Output pixel (3, 1) takes
            // raster columns 6-7 of rows 2-3.
            for (int j = 0; j < ss; ++j)
                for (int i = 0; i < ss; ++i)
                    sum += r.colour[size_t(y * ss + j) * size_t(r.w) + size_t(x * ss + i)];
            sum = sum / float(ss * ss);
            // PNG rows are written bottom row first.
            uint8_t* px = &rgba[(size_t(options.height - 1 - y) * size_t(options.width) + size_t(x)) * 4];
            px[0] = toByte(sum.x);
            px[1] = toByte(sum.y);
            px[2] = toByte(sum.z);
            px[3] = 255;
        }
    }
    std::printf("mesh %d (%s): %d vertices, %d triangles, box (%g %g %g) - (%g %g %g) -> %s\n",
                slot, row.name, packed.vertexCount, packed.elementCount / 3, lo.x, lo.y, lo.z,
                hi.x, hi.y, hi.z, path.c_str());
    destroyPackedMesh(packed);
    std::string error;
    if (!writePngBottomUp(path, options.width, options.height, rgba.data(), &error)) {
        std::fprintf(stderr, "noctil-render: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int renderMeshPreview(const RenderOptions& options) {
    const int32_t slot = options.mesh;
    // The slot stands in for both fields, so "mesh_%d.png" becomes "mesh_7.png" for slot 7. The
    // format is then chosen from the expanded name.
    const std::string path = expandPattern(options.out, slot, slot);
    progressNote("building mesh slot %d (%s)", slot, meshTableRow(slot).name);
    if (endsWith(path, ".obj") || endsWith(path, ".OBJ")) return writeObj(slot, path);
    return writePreview(slot, options, path);
}
