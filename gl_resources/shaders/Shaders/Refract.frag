// Refraction: samples the frame drawn behind the object, displaced along the normal.
#extension GL_ARB_texture_rectangle : enable
uniform sampler2DRect tex;
uniform float ICorrection;
uniform int adjust;
varying vec3 normal;
varying vec4 clipPos;
void main() {
  vec2 ndc = clipPos.xy / clipPos.w;
  vec2 size = vec2(float(adjust) * 25.0);
  vec2 pixel = (ndc * 0.5 + 0.5) * size;
  vec2 offset = normalize(normal).xy * float(adjust) * ICorrection;
  gl_FragColor = vec4(texture2DRect(tex, pixel + offset).rgb, gl_Color.a);
}
