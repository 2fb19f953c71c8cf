#!/usr/bin/env python3
"""Writes preset library files with Python's own JSON writer, independently of the C++ code.

The presets here mirror the ones preset_library_test.cpp builds (the draw-call file is read and written
back by the preset editors' test); every float is rounded to single precision first, as the records
hold it. Usage: make_presets.py OUT_DIR
"""
import json
import struct
import sys
from pathlib import Path


def single(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def vec(*values):
    return [single(v) for v in values]


def light(position, direction, diffuse, radius, point, falloff, spot_max, specular, shadow, exponent,
          flicker, groups):
    return {
        "position": vec(*position),
        "direction": vec(*direction),
        "diffuseColor": vec(*diffuse),
        "attenuationRadius": single(radius),
        "pointRadius": single(point),
        "spotFalloffCosine": single(falloff),
        "spotMaxCosine": single(spot_max),
        "specularColor": vec(*specular),
        "shadowOffset": single(shadow),
        "attenuationExponent": single(exponent),
        "flickerIntensity": single(flicker),
        "groupBits": groups,
    }


LAMP = light((1.5, -2.25, 300.1), (0, -1, 0.5), (1, 0.8, 0.6), 750.3, 2.5, 0.9, 0.95, (0.1, 0.2, 0.3),
             4, 2, 0.05, 0xFFFFFFFF)
PLAIN = light((0, 0, 0), (0, -10, 0), (1, 1, 1), 500, 5, 1, 1, (0.5, 0.5, 0.5), 5, 1, 0, 1)
FAR = light((-1e-7, 1e20, 0.3), (0, 0, 1), (0.25, 0.5, 0.75), 1e-3, 0, 0.5, 0.7, (0, 0, 0), 0, 3, 1, 6)


def lights_entry(name, description, enabled):
    return {"name": name, "description": description, "enabled": enabled}


LIGHTS = {
    "B": {"enabled": True, "lights": [lights_entry("lamp", LAMP, True), lights_entry("off", PLAIN, False)]},
    "a": {"enabled": False, "lights": [lights_entry("Z", dict(LAMP, groupBits=2), True)]},
    "ab": {"enabled": True, "lights": [lights_entry("\u00e9", FAR, True)]},
}


def extra(values):
    names = ["rspLightDiffuseMix", "ignoreNormalFactor", "uvDetailScale", "reflectionFactor",
             "reflectionFresnelFactor", "roughnessFactor", "refractionFactor", "shadowCatcherFactor",
             "specularColor", "specularExponent", "solidAlphaMultiplier", "shadowAlphaMultiplier",
             "depthOrderBias", "depthDecalBias", "shadowRayBias", "selfLight", "lightGroupMaskBits",
             "diffuseColorMix", "enabledAttributes"]
    out = {}
    for name, value in zip(names, values):
        if isinstance(value, tuple):
            out[name] = vec(*value)
        elif name in ("lightGroupMaskBits", "enabledAttributes"):
            out[name] = value
        else:
            out[name] = single(value)
    return out


MATERIALS = {
    "Mat": {
        "enabled": True,
        "description": extra([0.75, 0.1, 2, 0.3, 0.4, 0.55, 0.6, 0.7, (0.8, 0.9, 1), 12.5, 0.25, 0.125, 0.02,
                              0.03, 1.5, (0.1, 0.2, 0.3), 0x80000001, (0.1, 0.2, 0.3, 0.4), 0x7EFFF]),
        "lightPresetName": "B",
        "lightPrimColorTint": single(0.5),
        "lightPrimAlphaAttenuation": single(0.25),
        "lightEnvColorTint": single(1),
        "lightEnvAlphaAttenuation": single(2),
        "lightScale": single(3.5),
        "interpolationEnabled": False,
    },
    "mat": {
        "enabled": True,
        "description": extra([0, 0, 0, 0, 0, 0, 0, 0, (0, 0, 0), 0, 0, 0, 0, 0, 0, (0, 0, 0), 0, (0, 0, 0, 0), 0]),
        "lightPresetName": "",
        "lightPrimColorTint": 0.0,
        "lightPrimAlphaAttenuation": 0.0,
        "lightEnvColorTint": 0.0,
        "lightEnvAlphaAttenuation": 0.0,
        "lightScale": 1.0,
        "interpolationEnabled": True,
    },
}


def scene(enabled, estimate, intensity, base, no_gi, eye_diffuse, eye_specular, gi, background, exposure,
          white, black, min_luminance, luminance_range, update):
    return {
        "enabled": enabled,
        "estimateAmbientLight": estimate,
        "ambientLightIntensity": single(intensity),
        "ambientBaseColor": vec(*base),
        "ambientNoGIColor": vec(*no_gi),
        "eyeLightDiffuseColor": vec(*eye_diffuse),
        "eyeLightSpecularColor": vec(*eye_specular),
        "giDiffuseStrength": single(gi),
        "giBackgroundStrength": single(background),
        "tonemapExposure": single(exposure),
        "tonemapWhite": single(white),
        "tonemapBlack": single(black),
        "minLuminance": single(min_luminance),
        "luminanceRange": single(luminance_range),
        "lumaUpdateTime": single(update),
    }


SCENES = {
    # A new preset's values.
    "Default": scene(True, True, 0.03, (0.03,) * 3, (0.03,) * 3, (0.008,) * 3, (0.004,) * 3, 1.5, 0.5, 0.35,
                     1.05, 0, 0.3, 0, 1.1),
    "dusk": scene(False, False, 0.1, (0.2, 0.1, 0.05), (0.01, 0.02, 0.03), (0.5,) * 3, (0.25,) * 3, 2, 0.75,
                  0.6, 1.2, 0.01, 0.1, 4, 0.5),
}


def draw_call(enabled, hashes, combine, other_mode, geometry, mask, material):
    return {
        "enabled": enabled,
        "key": {
            "tmemHashes": hashes + [0] * (8 - len(hashes)),
            "combineL": combine[0],
            "combineH": combine[1],
            "otherModeL": other_mode[0],
            "otherModeH": other_mode[1],
            "geometryMode": geometry,
        },
        "mask": {"otherModeL": mask[0], "otherModeH": mask[1], "geometryMode": mask[2], "attribute": mask[3]},
        "materialPresetName": material,
    }


ALL = 0xFFFFFFFF
DRAW_CALLS = {
    # As a preset made from a picked call starts: every comparison on.
    "Sky": draw_call(True, [0xFFFFFFFFFFFFFFFF, 0x0123456789ABCDEF], (0xFC127E24, 0xFFFFF9FC),
                     (0x00552078, 0xEF080CF0), 0x00022405, (ALL, ALL, ALL, 0xFFFFFFFFFFFFFFFF), "Mat"),
    "water": draw_call(False, [42], (1, 2), (3, 4), 5, (0xFF, 0, 0x10, (1 << 8) | (1 << 9)), ""),
}


def document(presets):
    if not presets:
        return None
    names = sorted(presets, key=lambda name: name.encode("utf-8"))
    return {"presets": [dict(presets[name], name=name) for name in names]}


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for file, presets in (("drawcalls.json", DRAW_CALLS), ("lights.json", LIGHTS), ("materials.json", MATERIALS), ("scenes.json", SCENES),
                          ("empty.json", {})):
        text = json.dumps(document(presets), indent=4, sort_keys=True, ensure_ascii=False) + "\n"
        (out / file).write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
