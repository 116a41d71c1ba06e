#extension GL_ARB_texture_rectangle : enable
// One blur step of a text window's border: a 3 x 3 tent over the rectangle texture (coordinates in
// pixels), raised by Strength so that repeated steps spread the border outwards.
uniform sampler2DRect sourceTex;
uniform float Strength;
void main() {
  vec2 st = gl_TexCoord[0].st;
  vec4 sum = texture2DRect(sourceTex, st) * 4.0;
  sum += (texture2DRect(sourceTex, st + vec2(1.0, 0.0)) + texture2DRect(sourceTex, st - vec2(1.0, 0.0))) * 2.0;
  sum += (texture2DRect(sourceTex, st + vec2(0.0, 1.0)) + texture2DRect(sourceTex, st - vec2(0.0, 1.0))) * 2.0;
  sum += texture2DRect(sourceTex, st + vec2(1.0, 1.0)) + texture2DRect(sourceTex, st - vec2(1.0, 1.0));
  sum += texture2DRect(sourceTex, st + vec2(1.0, -1.0)) + texture2DRect(sourceTex, st + vec2(-1.0, 1.0));
  gl_FragColor = clamp(sum / 16.0 * Strength, 0.0, 1.0);
}
