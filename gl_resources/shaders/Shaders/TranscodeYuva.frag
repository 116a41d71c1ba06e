// RGBA to Y'CbCr with alpha (BT.601, studio range) for a board back-end that takes YUVA.
uniform sampler2D tex;
void main() {
  vec4 c = texture2D(tex, gl_TexCoord[0].st);
  float y = 0.0625 + dot(c.rgb, vec3(0.2568, 0.5041, 0.0979));
  float cb = 0.5 + dot(c.rgb, vec3(-0.1482, -0.2910, 0.4392));
  float cr = 0.5 + dot(c.rgb, vec3(0.4392, -0.3678, -0.0714));
  gl_FragColor = vec4(cb, y, cr, c.a);
}
