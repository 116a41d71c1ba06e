// The blurred, coloured border of a text window: the window's alpha spread and filled with the colour.
uniform sampler2D sourceTex;
void main() {
  vec2 st = gl_TexCoord[0].st;
  vec2 d = vec2(1.0 / 512.0);
  float a = 0.0;
  for (int i = -2; i <= 2; ++i)
    for (int j = -2; j <= 2; ++j)
      a += texture2D(sourceTex, st + vec2(float(i), float(j)) * d).a;
  gl_FragColor = vec4(gl_Color.rgb, gl_Color.a * a / 25.0);
}
