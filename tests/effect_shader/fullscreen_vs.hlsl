// One triangle covering the whole target; uv runs 0..1 across it, (0, 0) at the top left.
struct VSOutput {
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

VSOutput VSMain(uint id : SV_VertexID) {
    VSOutput output;
    float2 uv = float2(float((id << 1u) & 2u), float(id & 2u));
    output.uv = uv;
    output.position = float4(uv * 2.0 - 1.0, 0.0, 1.0);
    return output;
}
