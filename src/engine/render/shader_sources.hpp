#pragma once
// The bodies of the renderer's shaders (the version line is added when they are built). They use
// only what GLSL ES 3.00 also has, so the web and phone builds share them. One program per kind of
// pass; what varies within a pass (shading mode, point lights) is data, not a program variant.

namespace velmora::engine::shaders {

// The world program comes in two builds of one source. The full one (these lines before the
// source) draws everything; the plain one, without them, draws the opaque untextured meshes of a
// frame without point lights, which is most of a frame's pixels: the software rasteriser runs
// every line of a shader whatever its branches decide (a light loop that runs no times still costs
// one pass through its body per vertex), so what a draw cannot use is left out of the program.
inline constexpr const char* kWorldFullDefines =
    "#define POINT_LIGHTS\n#define PICTURES\n#define SEE_THROUGH\n";

// Lighting that is the same across a voxel face (ambient by facing and occlusion, the sun's angle,
// point lights) is worked out per vertex; per pixel only the shadow map (and a picture) is read.
inline constexpr const char* kWorldVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in uvec4 aInfo;  // face, ambient occlusion, palette entry, unused
layout(location = 2) in vec4 iM0;
layout(location = 3) in vec4 iM1;
layout(location = 4) in vec4 iM2;
layout(location = 5) in vec4 iM3;
layout(location = 6) in vec4 iTint;
layout(location = 7) in vec4 iParams;    // palette row, mode, tile u, tile v
layout(location = 8) in vec4 iEmission;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
uniform vec3 uMeshSize;
uniform sampler2D uPalette;
uniform int uSunOn;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
#ifdef POINT_LIGHTS
uniform int uPointCount;
uniform vec4 uPointPos[8];    // position, range
uniform vec4 uPointColor[8];
#endif
#ifdef SEE_THROUGH
out vec4 vLit;       // colour lit by everything but the sun (and emission), alpha
#else
out vec3 vLit;       // the same for opaque meshes (alpha 1)
#endif
out vec3 vSun;       // colour lit by the sun where it is not in shadow
out vec3 vShadowPos; // place in the shadow map (the light's projection is orthographic)
#ifdef PICTURES
out vec2 vUv;       // place in the picture; untextured draws read a white one
#endif
void main() {
  mat4 m = mat4(iM0, iM1, iM2, iM3);
  vec4 world = m * vec4(aPos, 1.0);
  int face = int(aInfo.x);
  int axis = face / 2;
  // The face's own axis, outward; for rotations and scales (mirroring included) the matrix takes
  // it to the world normal's direction, so no inverse is needed.
  vec3 local = vec3(axis == 0 ? 1.0 : 0.0, axis == 1 ? 1.0 : 0.0, axis == 2 ? 1.0 : 0.0) *
               (face - axis * 2 == 0 ? 1.0 : -1.0);
  vec3 n = normalize(mat3(m) * local);
  int mode = int(iParams.y + 0.5);
  vec4 base = iTint;
  if (mode == 0) base *= texelFetch(uPalette, ivec2(int(aInfo.z), int(iParams.x + 0.5)), 0);
#ifdef PICTURES
  vec3 p = aPos / uMeshSize;
  vec2 uv = axis == 0 ? p.zy : (axis == 1 ? p.xz : p.xy);
  vUv = uv * iParams.zw;
#endif
  float ao = mix(0.45, 1.0, float(aInfo.y) / 3.0);
  vec3 ambient = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5) * ao;
#ifdef POINT_LIGHTS
  for (int i = 0; i < uPointCount; ++i) {
    vec3 d = uPointPos[i].xyz - world.xyz;
    float dist = max(length(d), 1e-4);
    float att = clamp(1.0 - dist / uPointPos[i].w, 0.0, 1.0);
    ambient += uPointColor[i].rgb * (max(dot(n, d / dist), 0.0) * 0.7 + 0.3) * att * att;
  }
#endif
#ifdef SEE_THROUGH
  vLit = vec4(base.rgb * ambient + iEmission.rgb, base.a);
#else
  vLit = base.rgb * ambient + iEmission.rgb;
#endif
  vSun = uSunOn == 1 ? base.rgb * uSunColor * max(dot(n, -uSunDir), 0.0) : vec3(0.0);
  vShadowPos = (uLightViewProj * vec4(world.xyz + n * 0.03, 1.0)).xyz * 0.5 + 0.5;
  gl_Position = uViewProj * world;
}
)";

inline constexpr const char* kWorldFragment = R"(
precision highp float;
#ifdef SEE_THROUGH
in vec4 vLit;
#else
in vec3 vLit;
#endif
in vec3 vSun;
in vec3 vShadowPos;
uniform sampler2DShadow uShadow;
#ifdef PICTURES
in vec2 vUv;
uniform sampler2D uTexture;
#endif
out vec4 fragColor;
void main() {
  vec3 color = vLit.rgb;
  if (vSun.r + vSun.g + vSun.b > 0.0) {
    vec3 lc = vShadowPos;
    float lit = 1.0;
    if (lc.x > 0.0 && lc.x < 1.0 && lc.y > 0.0 && lc.y < 1.0 && lc.z < 1.0)
      lit = texture(uShadow, vec3(lc.xy, lc.z - 0.0015));
    color += vSun * lit;
  }
#ifdef PICTURES
  // A branch would not save the read here (the software rasteriser runs both sides): untextured
  // draws of the full program bind a white picture instead.
  color *= texture(uTexture, vUv).rgb;
#endif
#ifdef SEE_THROUGH
  fragColor = vec4(color, vLit.a);
#else
  fragColor = vec4(color, 1.0);
#endif
}
)";

inline constexpr const char* kShadowVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec4 iM0;
layout(location = 3) in vec4 iM1;
layout(location = 4) in vec4 iM2;
layout(location = 5) in vec4 iM3;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * (mat4(iM0, iM1, iM2, iM3) * vec4(aPos, 1.0)); }
)";

inline constexpr const char* kShadowFragment = R"(
precision mediump float;
void main() {}
)";

// The sky: the picture is a cube map, so a pixel costs one lookup along its view ray
// (interpolated as a homogeneous vector). The triangle covers the screen at the far plane, so with
// the depth test only pixels no mesh covered are shaded. It is drawn into a screen-sized picture
// of its own when the view has settled (it does not depend on where the camera stands), or
// straight into a frame whose view is still turning.
inline constexpr const char* kSkyVertex = R"(
uniform mat4 uInvViewProj;
out vec4 vRay;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  vRay = uInvViewProj * vec4(p, 1.0, 1.0);
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

inline constexpr const char* kSkyFragment = R"(
precision highp float;
in vec4 vRay;
uniform samplerCube uSky;
out vec4 fragColor;
void main() { fragColor = vec4(texture(uSky, vRay.xyz / vRay.w).rgb, 1.0); }
)";

// Copies the kept sky picture, one texel per pixel (no filtering: it has the screen's size), with
// the sky's triangle after the opaque meshes, so only pixels no mesh covered are read.
inline constexpr const char* kSkyCopyFragment = R"(
precision mediump float;
uniform sampler2D uSkyKept;
out vec4 fragColor;
void main() { fragColor = texelFetch(uSkyKept, ivec2(gl_FragCoord.xy), 0); }
)";

inline constexpr const char* kUiVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in float aMode;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
flat out int vMode;
void main() {
  vUv = aUv;
  vColor = aColor;
  vMode = int(aMode + 0.5);
  gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

inline constexpr const char* kUiFragment = R"(
precision mediump float;
in vec2 vUv;
in vec4 vColor;
flat in int vMode;
uniform sampler2D uImage;
out vec4 fragColor;
void main() {
  // One read per pixel: the batch binds either its picture or the font atlas (whose coverage is
  // its red channel); a plain colour ignores what it read, so it joins any batch.
  vec4 t = texture(uImage, vUv);
  if (vMode == 1) t = vec4(1.0, 1.0, 1.0, t.r);
  else if (vMode == 2) t = vec4(1.0);
  fragColor = t * vColor;
}
)";

}  // namespace velmora::engine::shaders
