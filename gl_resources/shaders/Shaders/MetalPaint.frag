// Metallic paint: a base coat with noise flecks under a clear coat highlight.
uniform vec3 diffuseColor;
uniform vec3 specularColor;
uniform vec3 ambientColor;
uniform float speckleScale;
uniform float fleck_locality;
uniform float clearcoat_smoothness;
uniform float clearcoat_shininess;
uniform sampler2D texMap1;
uniform sampler2D texMap2;
uniform sampler3D noiseMap;
varying vec3 normal;
varying vec3 viewVec;
varying vec3 noisePos;
void main() {
  vec3 n = normalize(normal);
  vec3 v = normalize(viewVec);
  vec3 l = normalize(gl_LightSource[0].position.xyz + viewVec);
  vec3 fleck = texture3D(noiseMap, noisePos * max(speckleScale, 0.01) * 0.05).xyz * 2.0 - 1.0;
  vec3 fn = normalize(n + fleck / max(fleck_locality, 1.0));
  float diffuse = max(dot(n, l), 0.0);
  float sparkle = pow(max(dot(reflect(-l, fn), v), 0.0), 16.0);
  float coat = pow(max(dot(reflect(-l, n), v), 0.0), max(clearcoat_shininess, 1.0) * 4.0);
  coat *= max(100.0 - clearcoat_smoothness, 1.0) / 100.0;
  vec3 base = gl_Color.rgb * (ambientColor + diffuseColor * diffuse);
  gl_FragColor = vec4(base + specularColor * (sparkle * 0.5 + coat), gl_Color.a);
}
