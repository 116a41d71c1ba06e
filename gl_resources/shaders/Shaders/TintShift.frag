// Recolours an image towards a hue, saturation and lightness (0-240 scale) through a tone curve.
uniform sampler2D tex;
uniform sampler1D lookup;
uniform int Hue;
uniform int Sat;
uniform int Lum;
vec3 HueToRgb(float h) {
  float r = abs(h * 6.0 - 3.0) - 1.0;
  float g = 2.0 - abs(h * 6.0 - 2.0);
  float b = 2.0 - abs(h * 6.0 - 4.0);
  return clamp(vec3(r, g, b), 0.0, 1.0);
}
void main() {
  vec4 c = texture2D(tex, gl_TexCoord[0].st);
  float grey = dot(c.rgb, vec3(0.299, 0.587, 0.114));
  float tone = texture1D(lookup, grey).r;
  float s = clamp(float(Sat) / 240.0, 0.0, 1.0);
  float l = clamp(float(Lum) / 240.0, 0.0, 1.0);
  vec3 tint = mix(vec3(0.5), HueToRgb(float(Hue) / 240.0), s);
  vec3 rgb = clamp(tint * tone * 2.0 * l, 0.0, 1.0);
  gl_FragColor = vec4(rgb, c.a * gl_Color.a);
}
