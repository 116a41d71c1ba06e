// Refraction: eye-space normal and the window position of the vertex.
varying vec3 normal;
varying vec4 clipPos;
void main() {
  normal = normalize(gl_NormalMatrix * gl_Normal);
  clipPos = ftransform();
  gl_FrontColor = gl_Color;
  gl_Position = clipPos;
}
