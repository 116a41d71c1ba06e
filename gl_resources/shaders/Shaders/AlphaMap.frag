// A movie frame whose alpha is carried in its red channel.
uniform sampler2D tex;
void main() {
  vec4 c = texture2D(tex, gl_TexCoord[0].st);
  gl_FragColor = vec4(gl_Color.rgb, c.r * gl_Color.a);
}
