// A nine-tap blur of the bound texture along both axes.
uniform sampler2D sourceTex;
void main() {
  vec2 st = gl_TexCoord[0].st;
  vec2 d = vec2(1.0 / 256.0);
  vec4 sum = texture2D(sourceTex, st) * 4.0;
  sum += (texture2D(sourceTex, st + vec2(d.x, 0.0)) + texture2D(sourceTex, st - vec2(d.x, 0.0))) * 2.0;
  sum += (texture2D(sourceTex, st + vec2(0.0, d.y)) + texture2D(sourceTex, st - vec2(0.0, d.y))) * 2.0;
  sum += texture2D(sourceTex, st + d) + texture2D(sourceTex, st - d);
  sum += texture2D(sourceTex, st + vec2(d.x, -d.y)) + texture2D(sourceTex, st + vec2(-d.x, d.y));
  gl_FragColor = sum / 16.0;
}
