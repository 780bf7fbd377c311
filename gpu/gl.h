// OpenGL types, the constants the GPU layer uses, and the two function tables through which every
// GL call of the program goes. Both tables are filled by glLoadEntryPoints from a lookup by name
// (platformGLProc in the show); a test may replace their slots to record calls.
#pragma once
#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
// 32-bit Windows exports GL functions as stdcall, where the callee pops the arguments; calling
// through a pointer without it would unbalance the stack. On 64-bit Windows the attribute changes
// nothing.
#define NOCTIL_GLAPI __attribute__((stdcall))
#else
#define NOCTIL_GLAPI
#endif

using GLenum = uint32_t;
using GLbitfield = uint32_t;
using GLuint = uint32_t;
using GLint = int32_t;
using GLsizei = int32_t;
using GLboolean = uint8_t;
using GLubyte = uint8_t;
using GLfloat = float;
using GLclampf = float;
using GLchar = char;
using GLsizeiptr = ptrdiff_t;
using GLintptr = ptrdiff_t;

// ---- constants -----------------------------------------------------------------------------------

constexpr GLenum GL_FALSE = 0;
// Values repeat across this group: GL_FALSE, GL_NO_ERROR and GL_ZERO are all 0, GL_TRUE and GL_ONE
// both 1. Which one is meant depends on the parameter it is passed to, and the compiler cannot
// catch a mix-up.
constexpr GLenum GL_TRUE = 1;
constexpr GLenum GL_NO_ERROR = 0;
constexpr GLenum GL_ZERO = 0;
constexpr GLenum GL_ONE = 1;
// The one primitive mode drawMesh passes. Each three elements form a triangle, which is why a draw
// with discarded pixels is cut to 3 elements and not fewer.
constexpr GLenum GL_TRIANGLES = 0x0004;

constexpr GLenum GL_LESS = 0x0201;
// Together with depthWrite false this means "no depth test" to applyRenderState, so a RenderState
// cannot ask for a real GL_LEQUAL test that leaves depth unwritten.
constexpr GLenum GL_LEQUAL = 0x0203;
// Passes every fragment yet can still write depth, unlike switching GL_DEPTH_TEST off, which stops
// the writes as well.
constexpr GLenum GL_ALWAYS = 0x0207;
constexpr GLenum GL_SRC_ALPHA = 0x0302;
constexpr GLenum GL_ONE_MINUS_SRC_ALPHA = 0x0303;
constexpr GLenum GL_FRONT = 0x0404;
// No face constant is 0, which leaves 0 free in RenderState::cullFace to mean that culling is off.
constexpr GLenum GL_BACK = 0x0405;
// drawMesh sets the polygon mode for both faces at once; the core profile accepts no other face
// argument there.
constexpr GLenum GL_FRONT_AND_BACK = 0x0408;
constexpr GLenum GL_CULL_FACE = 0x0B44;
constexpr GLenum GL_SCISSOR_TEST = 0x0C11;
constexpr GLenum GL_DEPTH_TEST = 0x0B71;
constexpr GLenum GL_DEPTH_WRITEMASK = 0x0B72;
constexpr GLenum GL_DEPTH_FUNC = 0x0B74;
// Asking glGetIntegerv for this writes four values, x, y, width and height, so the destination
// must be an array of four GLint.
constexpr GLenum GL_VIEWPORT = 0x0BA2;
constexpr GLenum GL_BLEND = 0x0BE2;
// Row alignment in bytes for uploads, 4 unless changed. Three GL_RGB pixels of unsigned bytes take
// 9 bytes, so GL expects the next row at byte 12; tightly packed rows need 1.
constexpr GLenum GL_UNPACK_ALIGNMENT = 0x0CF5;
constexpr GLenum GL_PACK_ALIGNMENT = 0x0D05;
constexpr GLenum GL_TEXTURE_2D = 0x0DE1;
constexpr GLenum GL_POINT = 0x1B00;
constexpr GLenum GL_LINE = 0x1B01;
// The mode a new Material starts with; GL_LINE and GL_POINT draw only the edges or corners of each
// triangle.
constexpr GLenum GL_FILL = 0x1B02;
constexpr GLenum GL_POLYGON_MODE = 0x0B40;
constexpr GLenum GL_RENDERER = 0x1F01;
constexpr GLenum GL_VERSION = 0x1F02;
constexpr GLenum GL_EXTENSIONS = 0x1F03;
// Gives the number of names that glGetStringi(GL_EXTENSIONS, i) accepts; glLoadEntryPoints uses it
// as the loop bound.
constexpr GLenum GL_NUM_EXTENSIONS = 0x821D;
// Clip distance i is this value plus i, and applyRenderState switches only the first. It clips by
// what the vertex shader writes to gl_ClipDistance[0].
constexpr GLenum GL_CLIP_DISTANCE0 = 0x3000;

constexpr GLenum GL_BYTE = 0x1400;
constexpr GLenum GL_UNSIGNED_BYTE = 0x1401;
constexpr GLenum GL_SHORT = 0x1402;
constexpr GLenum GL_UNSIGNED_SHORT = 0x1403;
constexpr GLenum GL_INT = 0x1404;
// The index type uploadVertexBuffer records for every buffer, so index data must be 32-bit: 36
// indices are 144 bytes.
constexpr GLenum GL_UNSIGNED_INT = 0x1405;
constexpr GLenum GL_FLOAT = 0x1406;
// In packed types one value holds a whole pixel, so its size is not multiplied by the channel
// count: 5 + 5 + 5 + 1 bits fill 16, while 24 + 8 and 10 + 11 + 11 fill 32.
constexpr GLenum GL_UNSIGNED_SHORT_5_5_5_1 = 0x8034;
constexpr GLenum GL_UNSIGNED_INT_24_8 = 0x84FA;
constexpr GLenum GL_UNSIGNED_INT_10F_11F_11F_REV = 0x8C3B;

// From here to GL_DEPTH_STENCIL the names say which channels the pixel data has. Paired with a
// component type they describe memory passed to glTexImage2D or filled by glReadPixels.
constexpr GLenum GL_STENCIL_INDEX = 0x1901;
constexpr GLenum GL_DEPTH_COMPONENT = 0x1902;
constexpr GLenum GL_RED = 0x1903;
constexpr GLenum GL_RGB = 0x1907;
constexpr GLenum GL_RGBA = 0x1908;
constexpr GLenum GL_RG = 0x8227;
constexpr GLenum GL_DEPTH_STENCIL = 0x84F9;
// Sized formats fix how the texture stores a pixel, apart from the layout of the uploaded data.
// GL_RGBA16F takes 8 bytes a pixel, so 1920 x 1080 needs 16,588,800 bytes.
constexpr GLenum GL_RGB5_A1 = 0x8057;
constexpr GLenum GL_RGBA8 = 0x8058;
constexpr GLenum GL_RGBA16 = 0x805B;
constexpr GLenum GL_R8 = 0x8229;
constexpr GLenum GL_RG8 = 0x822B;
constexpr GLenum GL_R16F = 0x822D;
constexpr GLenum GL_R32F = 0x822E;
constexpr GLenum GL_RG16F = 0x822F;
constexpr GLenum GL_RG32F = 0x8230;
constexpr GLenum GL_RGBA32F = 0x8814;
constexpr GLenum GL_RGBA16F = 0x881A;
// Three unsigned floats in 32 bits: there is no alpha, and negative values cannot be stored.
constexpr GLenum GL_R11F_G11F_B10F = 0x8C3A;
// Leaves the choice of compressed format to the driver, so the stored size is not known from the
// constant.
constexpr GLenum GL_COMPRESSED_RGBA = 0x84EE;

constexpr GLenum GL_NEAREST = 0x2600;
constexpr GLenum GL_LINEAR = 0x2601;
// The four mipmap filters are valid for minification only; GL_TEXTURE_MAG_FILTER takes GL_NEAREST
// or GL_LINEAR. The first word applies within a level, the last between levels. A texture lacking
// levels it needs counts as incomplete and does not sample properly.
constexpr GLenum GL_NEAREST_MIPMAP_NEAREST = 0x2700;
constexpr GLenum GL_LINEAR_MIPMAP_NEAREST = 0x2701;
constexpr GLenum GL_NEAREST_MIPMAP_LINEAR = 0x2702;
constexpr GLenum GL_LINEAR_MIPMAP_LINEAR = 0x2703;
constexpr GLenum GL_TEXTURE_MAG_FILTER = 0x2800;
constexpr GLenum GL_TEXTURE_MIN_FILTER = 0x2801;
constexpr GLenum GL_TEXTURE_WRAP_S = 0x2802;
constexpr GLenum GL_TEXTURE_WRAP_T = 0x2803;
// Wraps the third texture coordinate, so it makes no difference to a GL_TEXTURE_2D texture.
constexpr GLenum GL_TEXTURE_WRAP_R = 0x8072;
constexpr GLenum GL_REPEAT = 0x2901;
// Samples outside the image take the border colour, which is transparent black unless set;
// GL_CLAMP_TO_EDGE repeats the outermost texels instead.
constexpr GLenum GL_CLAMP_TO_BORDER = 0x812D;
constexpr GLenum GL_CLAMP_TO_EDGE = 0x812F;
// Comes from GL_EXT_texture_filter_anisotropic, one of kGlRequiredExtensions. The value is a float
// of at least 1.0, where 1.0 means no anisotropic filtering.
constexpr GLenum GL_TEXTURE_MAX_ANISOTROPY_EXT = 0x84FE;
constexpr GLenum GL_TEXTURE_BINDING_2D = 0x8069;
// Unit i is this value plus i. GL_ACTIVE_TEXTURE reports the same form: 0x84C3 for unit 3, so
// subtract GL_TEXTURE0 to get the number.
constexpr GLenum GL_TEXTURE0 = 0x84C0;
constexpr GLenum GL_ACTIVE_TEXTURE = 0x84E0;

// Clear bits are combined with |: depth and colour together are 0x4100, cleared by one glClear
// call.
constexpr GLbitfield GL_DEPTH_BUFFER_BIT = 0x0100;
constexpr GLbitfield GL_COLOR_BUFFER_BIT = 0x4000;

constexpr GLenum GL_FUNC_ADD = 0x8006;
constexpr GLenum GL_FUNC_SUBTRACT = 0x800A;
// Destination minus source; GL_FUNC_SUBTRACT is source minus destination.
constexpr GLenum GL_FUNC_REVERSE_SUBTRACT = 0x800B;
// GL_MIN and GL_MAX compare the unscaled colours, so the blend factors have no effect with them.
constexpr GLenum GL_MIN = 0x8007;
constexpr GLenum GL_MAX = 0x8008;

constexpr GLenum GL_ARRAY_BUFFER = 0x8892;
constexpr GLenum GL_ELEMENT_ARRAY_BUFFER = 0x8893;
// Names for asking what is bound, not targets to bind to. uploadStatic takes a target and its
// query as a pair; mismatched ones would restore the wrong buffer.
constexpr GLenum GL_ARRAY_BUFFER_BINDING = 0x8894;
constexpr GLenum GL_ELEMENT_ARRAY_BUFFER_BINDING = 0x8895;
constexpr GLenum GL_STATIC_DRAW = 0x88E4;

constexpr GLenum GL_FRAGMENT_SHADER = 0x8B30;
constexpr GLenum GL_VERTEX_SHADER = 0x8B31;
constexpr GLenum GL_COMPILE_STATUS = 0x8B81;
constexpr GLenum GL_LINK_STATUS = 0x8B82;
// Valid for both shaders and programs. The length includes the terminating NUL and is 0 when there
// is no log.
constexpr GLenum GL_INFO_LOG_LENGTH = 0x8B84;
constexpr GLenum GL_CURRENT_PROGRAM = 0x8B8D;

constexpr GLenum GL_FRAMEBUFFER = 0x8D40;
constexpr GLenum GL_FRAMEBUFFER_BINDING = 0x8CA6;
// Success is this nonzero value, and 0 reports an error in the call itself, so a status has to be
// compared with it rather than tested for zero.
constexpr GLenum GL_FRAMEBUFFER_COMPLETE = 0x8CD5;
// Colour attachment i is this value plus i: attachment 2 is 0x8CE2.
constexpr GLenum GL_COLOR_ATTACHMENT0 = 0x8CE0;
constexpr GLenum GL_DEPTH_ATTACHMENT = 0x8D00;
constexpr GLenum GL_STENCIL_ATTACHMENT = 0x8D20;
// Attaches one image as both depth and stencil, which suits a texture of format GL_DEPTH_STENCIL.
constexpr GLenum GL_DEPTH_STENCIL_ATTACHMENT = 0x821A;
// A query for where fragment output 0 goes. glDrawBuffers takes attachment names such as
// GL_COLOR_ATTACHMENT0, not this.
constexpr GLenum GL_DRAW_BUFFER0 = 0x8825;

// ---- the entry points looked up at run time, in their fixed order ------------------------------

// X(name, return type, parameter list). The order is the order of the names block.
#define NOCTIL_GL_ENTRY_POINTS(X)                                                                  \
    X(glBindBuffer, void, (GLenum, GLuint))                                                        \
    X(glBufferData, void, (GLenum, GLsizeiptr, const void*, GLenum))                               \
    X(glDeleteBuffers, void, (GLsizei, const GLuint*))                                             \
    X(glGenBuffers, void, (GLsizei, GLuint*))                                                      \
    X(glDrawArraysInstanced, void, (GLenum, GLint, GLsizei, GLsizei))                              \
    X(glDrawElementsInstanced, void, (GLenum, GLsizei, GLenum, const void*, GLsizei))              \
    X(glBindAttribLocation, void, (GLuint, GLuint, const GLchar*))                                 \
    X(glDisableVertexAttribArray, void, (GLuint))                                                  \
    X(glEnableVertexAttribArray, void, (GLuint))                                                   \
    X(glVertexAttrib1f, void, (GLuint, GLfloat))                                                   \
    X(glVertexAttrib3f, void, (GLuint, GLfloat, GLfloat, GLfloat))                                 \
    X(glVertexAttrib4f, void, (GLuint, GLfloat, GLfloat, GLfloat, GLfloat))                        \
    X(glVertexAttribPointer, void, (GLuint, GLint, GLenum, GLboolean, GLsizei, const void*))       \
    X(glActiveTexture, void, (GLenum))                                                             \
    X(glGenerateMipmap, void, (GLenum))                                                            \
    X(glAttachShader, void, (GLuint, GLuint))                                                      \
    X(glCompileShader, void, (GLuint))                                                             \
    X(glCreateProgram, GLuint, ())                                                                 \
    X(glCreateShader, GLuint, (GLenum))                                                            \
    X(glDeleteProgram, void, (GLuint))                                                             \
    X(glDeleteShader, void, (GLuint))                                                              \
    X(glDetachShader, void, (GLuint, GLuint))                                                      \
    X(glGetProgramInfoLog, void, (GLuint, GLsizei, GLsizei*, GLchar*))                             \
    X(glGetProgramiv, void, (GLuint, GLenum, GLint*))                                              \
    X(glGetShaderInfoLog, void, (GLuint, GLsizei, GLsizei*, GLchar*))                              \
    X(glGetShaderiv, void, (GLuint, GLenum, GLint*))                                               \
    X(glLinkProgram, void, (GLuint))                                                               \
    X(glShaderSource, void, (GLuint, GLsizei, const GLchar* const*, const GLint*))                 \
    X(glUseProgram, void, (GLuint))                                                                \
    X(glGetUniformLocation, GLint, (GLuint, const GLchar*))                                        \
    X(glUniform1fv, void, (GLint, GLsizei, const GLfloat*))                                        \
    X(glUniform2fv, void, (GLint, GLsizei, const GLfloat*))                                        \
    X(glUniform3fv, void, (GLint, GLsizei, const GLfloat*))                                        \
    X(glUniform4fv, void, (GLint, GLsizei, const GLfloat*))                                        \
    X(glUniform1iv, void, (GLint, GLsizei, const GLint*))                                          \
    X(glUniform2iv, void, (GLint, GLsizei, const GLint*))                                          \
    X(glUniform3iv, void, (GLint, GLsizei, const GLint*))                                          \
    X(glUniform4iv, void, (GLint, GLsizei, const GLint*))                                          \
    X(glUniformMatrix4fv, void, (GLint, GLsizei, GLboolean, const GLfloat*))                       \
    X(glBindFramebuffer, void, (GLenum, GLuint))                                                   \
    X(glCheckFramebufferStatus, GLenum, (GLenum))                                                  \
    X(glDeleteFramebuffers, void, (GLsizei, const GLuint*))                                        \
    X(glDrawBuffers, void, (GLsizei, const GLenum*))                                               \
    X(glFramebufferTexture2D, void, (GLenum, GLenum, GLenum, GLuint, GLint))                       \
    X(glGenFramebuffers, void, (GLsizei, GLuint*))                                                 \
    X(glBlendEquationSeparate, void, (GLenum, GLenum))                                             \
    X(glBlendFuncSeparate, void, (GLenum, GLenum, GLenum, GLenum))

// The OpenGL 1.1 functions the program calls (the system library exports them; they are looked up
// the same way so that every call can be recorded), plus glGetStringi, which the extension check
// needs first. Read-back and error queries serve tests and the offline renderer.
#define NOCTIL_GL_BASE_FUNCTIONS(X)                                                                \
    X(glBindTexture, void, (GLenum, GLuint))                                                       \
    X(glClear, void, (GLbitfield))                                                                 \
    X(glClearColor, void, (GLclampf, GLclampf, GLclampf, GLclampf))                                \
    X(glCullFace, void, (GLenum))                                                                  \
    X(glDepthFunc, void, (GLenum))                                                                 \
    X(glDepthMask, void, (GLboolean))                                                              \
    X(glDisable, void, (GLenum))                                                                   \
    X(glDrawArrays, void, (GLenum, GLint, GLsizei))                                                \
    X(glDrawElements, void, (GLenum, GLsizei, GLenum, const void*))                                \
    X(glEnable, void, (GLenum))                                                                    \
    X(glFinish, void, ())                                                                          \
    X(glGenTextures, void, (GLsizei, GLuint*))                                                     \
    X(glGetError, GLenum, ())                                                                      \
    X(glGetIntegerv, void, (GLenum, GLint*))                                                       \
    X(glGetString, const GLubyte*, (GLenum))                                                       \
    X(glPixelStorei, void, (GLenum, GLint))                                                        \
    X(glPolygonMode, void, (GLenum, GLenum))                                                       \
    X(glReadPixels, void, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*))                 \
    X(glScissor, void, (GLint, GLint, GLsizei, GLsizei))                                           \
    X(glTexImage2D, void,                                                                          \
      (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*))                \
    X(glTexParameterf, void, (GLenum, GLenum, GLfloat))                                            \
    X(glTexParameteri, void, (GLenum, GLenum, GLint))                                              \
    X(glViewport, void, (GLint, GLint, GLsizei, GLsizei))

// Turns one list entry into a function pointer member: the entry for glUseProgram becomes
// void(NOCTIL_GLAPI* glUseProgram)(GLuint).
#define NOCTIL_GL_MEMBER(name, ret, params) ret(NOCTIL_GLAPI* name) params;

// The 47 entry points, in order.
struct GlFunctions {
    // loadBlock fills these members by slot number, not by name, so new functions belong in the
    // macro list, where the name block picks them up in the same place.
    NOCTIL_GL_ENTRY_POINTS(NOCTIL_GL_MEMBER)
};
// Written by hand: adding an entry to the list means raising this too, or the assertion below
// stops the build.
constexpr int kGlEntryPointCount = 47;
// Also proves that there is no padding and that function pointers are as large as void*, which the
// slot arithmetic i * sizeof(void*) relies on.
static_assert(sizeof(GlFunctions) == kGlEntryPointCount * sizeof(void*));

struct GlBaseFunctions {
    // Last on purpose: loadBlock fills slots 0 to 22 from the name block, and glLoadEntryPoints
    // then sets this one, slot 23, by itself.
    NOCTIL_GL_BASE_FUNCTIONS(NOCTIL_GL_MEMBER)
    const GLubyte*(NOCTIL_GLAPI* glGetStringi)(GLenum, GLuint);
};
constexpr int kGlBaseFunctionCount = 23;  // without glGetStringi
static_assert(sizeof(GlBaseFunctions) == (kGlBaseFunctionCount + 1) * sizeof(void*));

// Both tables under one name, so calls read gl.glBindBuffer(...), gl.glViewport(...).
struct GlApi : GlFunctions, GlBaseFunctions {};
// Has static storage, so every pointer is null until glLoadEntryPoints has run; no GL call may be
// made through it before that.
extern GlApi gl;

// The names of the 47 entry points as one block of NUL-terminated strings, in table order, and
// the names of the base functions the same way.
extern const char kGlEntryPointNames[];
// The array size is not visible here, so walk the block with the matching count, moving on by
// strlen + 1 after each name.
extern const char kGlBaseFunctionNames[];

// The eight extensions the renderer relies on, in the order they are verified.
extern const char* const kGlRequiredExtensions[8];

using GlLookup = void* (*)(const char* name);

// Fills both tables through `lookup`: the base functions first (glGetIntegerv is needed to count
// the extensions), then glGetStringi, the eight extensions in order, then the 47 entry points.
// True only when every extension is present and every function was found; without glGetStringi
// it returns false before any extension is looked at.
bool glLoadEntryPoints(GlLookup lookup);

// Slot i of a table as an untyped address (for recorders and tests).
void* glTableSlot(const void* table, int i);
// The index is not checked: 0 to 46 for GlFunctions, 0 to 23 for GlBaseFunctions. The address must
// belong to a function with that slot's signature and calling convention.
void glSetTableSlot(void* table, int i, void* address);
