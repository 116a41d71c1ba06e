// A movie frame with its matte movie: the picture from RGBMap, the matte's value (its red channel) as the
// alpha, both tinted by the vertex colour.
#version 110
uniform sampler2D RGBMap;
uniform sampler2D AlphaMap;
varying vec4 vColor;
void main() {
  vec4 picture = texture2D(RGBMap, gl_TexCoord[0].xy);
  float matte = texture2D(AlphaMap, gl_TexCoord[0].xy).r;
  gl_FragColor = vec4(picture.rgb, matte) * vColor;
}
