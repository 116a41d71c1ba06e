// Keeps the specular highlights of the first light above a bias, tinted with the glow colour.
uniform float spec_bias;
uniform float glowR;
uniform float glowG;
uniform float glowB;
varying vec3 normal;
varying vec3 eyePos;
void main() {
  vec3 n = normalize(normal);
  vec3 l = normalize(gl_LightSource[0].position.xyz - eyePos);
  vec3 h = normalize(l + normalize(-eyePos));
  float s = pow(max(dot(n, h), 0.0), max(gl_FrontMaterial.shininess, 1.0));
  s = max(s - spec_bias, 0.0);
  gl_FragColor = vec4(glowR * s, glowG * s, glowB * s, s);
}
