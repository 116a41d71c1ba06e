// Turns premultiplied colour back into straight colour while a frame buffer texture is drawn.
uniform sampler2D sourceTex;
void main() {
  vec4 c = texture2D(sourceTex, gl_TexCoord[0].st) * gl_Color;
  gl_FragColor = c.a > 0.0 ? vec4(c.rgb / c.a, c.a) : vec4(0.0);
}
