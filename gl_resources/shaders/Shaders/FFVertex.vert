// The fixed-function vertex path, with the eye-space normal and position for the fragment stage.
varying vec3 normal;
varying vec3 eyePos;
void main() {
  normal = normalize(gl_NormalMatrix * gl_Normal);
  eyePos = vec3(gl_ModelViewMatrix * gl_Vertex);
  gl_FrontColor = gl_Color;
  gl_TexCoord[0] = gl_MultiTexCoord0;
  gl_Position = ftransform();
}
