// Passes texture coordinate 0 and the vertex colour through: the colour is the tint the movie and
// image programs multiply into their fragments (as vColor, and as the fixed front colour).
#version 110
varying vec4 vColor;
void main() {
  gl_TexCoord[0] = gl_MultiTexCoord0;
  vColor = gl_Color;
  gl_FrontColor = gl_Color;
  gl_Position = ftransform();
}
