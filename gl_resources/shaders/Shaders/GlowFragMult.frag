// Lays the blurred glow over the frame, scaled by its strength.
uniform sampler2D sourceTex;
uniform float Strength;
void main() {
  vec4 glow = texture2D(sourceTex, gl_TexCoord[0].st) * Strength;
  gl_FragColor = vec4(glow.rgb, clamp(glow.a, 0.0, 1.0));
}
