// The Leitch board's fill-and-key pixels (library pixel type 17) from the rendered RGBA picture, read
// from a rectangle texture at pixel coordinates. BT.709 studio range: the read-back as BGRA puts Cb,
// Y, Cr and the key in bytes 0 to 3, the key also in studio range.
#extension GL_ARB_texture_rectangle : enable
uniform sampler2DRect tex;
void main() {
  vec4 c = texture2DRect(tex, gl_TexCoord[0].st);
  float y = dot(c.rgb, vec3(0.2126, 0.7152, 0.0722));
  float cb = (c.b - y) / 1.8556;
  float cr = (c.r - y) / 1.5748;
  gl_FragColor = vec4((128.0 + 224.0 * cr) / 255.0, (16.0 + 219.0 * y) / 255.0, (128.0 + 224.0 * cb) / 255.0,
                      (16.0 + 219.0 * c.a) / 255.0);
}
