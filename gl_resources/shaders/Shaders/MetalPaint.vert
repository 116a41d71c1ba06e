// Metallic paint: eye-space normal, view vector and object position for the noise lookup.
varying vec3 normal;
varying vec3 viewVec;
varying vec3 noisePos;
void main() {
  vec4 eye = gl_ModelViewMatrix * gl_Vertex;
  normal = normalize(gl_NormalMatrix * gl_Normal);
  viewVec = -eye.xyz;
  noisePos = gl_Vertex.xyz;
  gl_TexCoord[0] = gl_MultiTexCoord0;
  gl_FrontColor = gl_Color;
  gl_Position = ftransform();
}
