#!/usr/bin/env python3
"""Designs, checks and writes VELQORA's factory preset bank.

    python3 processor/presets/make_factory_presets.py          # design, check, write FactoryPresetRecords.cpp
    python3 processor/presets/make_factory_presets.py --check  # check the committed FactoryPresetRecords.cpp only
    python3 processor/presets/make_factory_presets.py --levels <report>   # fold measured levels in, then write

The level report comes from the audition program, which plays every preset through the real processor:
    build/processor/presets/velqora_audition --no-history --levels /tmp/levels.txt
and processor/presets/level_pass.py runs audition, --levels and rebuild in turn until the bank is level-matched.

Each preset is one record line "name|category|description|params|routes|fxSlots|pattern" (see
FactoryPresets.h). Three records are fixed text (the constructor's preset 0, "Radar Suave" and "Radar Secreto");
the other 257 are designed here from a per-category archetype, shaped by the words of the preset's name (an
"Oscuro" preset is darker, an "Afilado" one sharper, a "Torcido" one folded...) and a per-name random seed so
neighbours differ. A small level model then sets "vol" (and "busA_lvl" when more gain is needed) so the bank is
level-matched. The checker enforces every rule of the record format and the bank's value space; the same rules
are checked again in C++ by tests/processor/FactoryPresetTests.cpp.

The output is deterministic: running the tool twice writes the same file.
"""

import math
import os
import random
import re
import sys
import zlib

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from preset_names import BANK  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
OUT_CPP = os.path.normpath(os.path.join(HERE, "..", "FactoryPresetRecords.cpp"))

# ----------------------------------------------------------------------------------------------------------------------
# Value space of the records.

# id -> (minimum, maximum, kind): kind "f" continuous float, "s" stepped float (whole numbers), "c" choice (index
# below the maximum + 1), "b" bool, "i" int.
PARAMS = {
    "arp_mode": (0, 4, "c"), "arp_oct": (1, 4, "i"),
    "busA_lvl": (-40, 6, "f"), "busB_lvl": (-40, 6, "f"),
    "c_lp": (200, 20000, "f"), "c_noise": (0, 1, "f"), "c_ntype": (0, 2, "c"), "c_on": (0, 1, "b"),
    "c_shape": (0, 1, "f"), "c_sub": (0, 1, "f"), "c_suboct": (0, 1, "c"), "c_subshape": (0, 2, "c"),
    "c_tune": (-24, 24, "s"), "c_vol": (0, 1, "f"),
    "e1_a": (0.001, 10, "f"), "e1_d": (0.001, 10, "f"), "e1_r": (0.001, 10, "f"), "e1_s": (0, 1, "f"),
    "e2_a": (0.001, 10, "f"), "e2_d": (0.001, 10, "f"), "e2_r": (0.001, 10, "f"), "e2_s": (0, 1, "f"),
    "e3_a": (0.001, 10, "f"), "e3_c": (-1, 1, "f"), "e3_d": (0.001, 10, "f"), "e3_r": (0.001, 10, "f"),
    "e3_s": (0, 1, "f"),
    "f1_cut": (20, 20000, "f"), "f1_drive": (0, 1, "f"), "f1_key": (-1, 1, "f"), "f1_res": (0, 1, "f"),
    "f1_type": (0, 6, "c"),
    "func1_sync": (0, 8, "c"), "func2_sync": (0, 8, "c"),
    "fx": (0, 1, "f"), "fy": (0, 1, "f"),
    "g_dens": (1, 100, "f"), "g_on": (0, 1, "b"), "g_scan": (0, 1, "f"), "g_shape": (0, 1, "f"),
    "g_size": (10, 500, "f"), "g_spray": (0, 1, "f"), "g_src": (0, 4, "c"), "g_wide": (0, 1, "f"),
    "glide": (0, 1, "f"),
    "l1_rate": (0.02, 30, "f"), "l1_shape": (0, 5, "c"), "l1_sync": (0, 9, "c"),
    "l2_rate": (0.02, 30, "f"), "l2_shape": (0, 5, "c"), "l2_sync": (0, 9, "c"),
    "l3_rate": (0.02, 30, "f"),
    "mode": (0, 2, "c"), "oct": (-3, 3, "s"),
    "rnd1_smooth": (0, 1, "f"), "rnd1_sync": (0, 9, "c"), "rnd2_smooth": (0, 1, "f"), "rnd2_sync": (0, 9, "c"),
    "rnd3_smooth": (0, 1, "f"), "rnd3_sync": (0, 9, "c"),
    "send_amt": (0, 1, "f"),
    "seq_accent": (0, 1, "f"), "seq_dur": (0, 1, "f"), "seq_evolve": (0, 1, "f"), "seq_human": (0, 1, "f"),
    "seq_mode": (0, 2, "c"), "seq_on": (0, 1, "b"), "seq_rate": (0, 5, "c"), "seq_scale": (0, 8, "c"),
    "seq_swing": (0, 1, "f"),
    "velamp": (0, 1, "f"), "voices": (1, 16, "s"), "vol": (0, 1, "f"),
    "w_det": (0, 1, "f"), "w_fm": (0, 1, "f"), "w_fold": (0, 1, "f"), "w_on": (0, 1, "b"), "w_pos": (0, 1, "f"),
    "w_tab": (0, 7, "c"), "w_uni": (1, 8, "s"), "w_vol": (0, 1, "f"), "w_wide": (0, 1, "f"),
}
assert len(PARAMS) == 82

# Parameter defaults the level model needs (the layout's defaults).
DEFAULTS = {
    "vol": 0.75, "mode": 0, "voices": 8, "glide": 0, "oct": 0, "w_on": 1, "w_tab": 0, "w_pos": 0.42, "w_fm": 0.1,
    "w_fold": 0, "w_uni": 5, "w_det": 0.18, "w_wide": 0.7, "w_vol": 0.8, "g_on": 1, "g_src": 0, "g_size": 80,
    "g_dens": 24, "g_spray": 0.4, "g_shape": 0.3, "g_wide": 0.6, "g_scan": 0, "c_on": 1, "c_shape": 0.4,
    "c_sub": 0.4, "c_suboct": 0, "c_noise": 0.05, "c_ntype": 2, "c_subshape": 0, "c_lp": 20000, "c_tune": 0,
    "c_vol": 0.7, "fx": 0.42, "fy": 0.7, "f1_type": 0, "f1_cut": 2400, "f1_res": 0.45, "f1_drive": 0.3,
    "f1_key": 0, "velamp": 0.75, "e1_a": 0.07, "e1_d": 0.3, "e1_s": 0.7, "e1_r": 0.54, "e2_a": 0.03,
    "e2_d": 0.42, "e2_s": 0.35, "e2_r": 0.3, "busA_lvl": 0, "busB_lvl": 0, "send_amt": 0.25,
}

MOD_SOURCES = {1, 2, 3} | set(range(6, 14)) | {15, 16, 17} | {21, 22, 23, 24}
MOD_DESTS = ["c_shape", "f1_cut", "f1_drive", "g_pitch", "g_spray", "g_start", "g_wide", "w_fm", "w_fold",
             "w_pos", "w_tune", "w_wide"]
FX_PRESET_COUNTS = [1, 4, 5, 5, 3, 3, 3, 5, 3, 3, 4]  # per effect kind 0 to 10
FX_SLOTS = {0, 1, 3, 4, 6}
SPACE = 2  # the reverb kind
NUM_PATTERNS = 8

CATEGORY_COUNTS = [("LEAD", 29), ("BAJO", 23), ("SUB", 15), ("PAD", 31), ("PLUCK", 25), ("KEYS", 20),
                   ("CAMPANAS", 19), ("ATMÓSFERA", 21), ("TEXTURA", 19), ("ARPEGIO", 20), ("SECUENCIA", 18),
                   ("FX", 20)]

FIXED = {
    0: "Neón de Medianoche|LEAD|Lead insignia: onda + cuerpo · glide suave y delay ping-pong|mode=1,glide=0.045,"
       "fx=0.225,fy=0.75,w_on=1,g_on=1,c_on=1,w_tab=1,w_pos=0.42,w_uni=5,w_det=0.17,w_fm=0.06,w_wide=0.8,"
       "c_shape=0.15,c_sub=0.25,g_src=0,g_size=90,g_dens=20,g_spray=0.35,f1_type=0,f1_cut=2600,f1_res=0.4,"
       "f1_drive=0.3,f1_key=0.3,e1_a=0.004,e1_d=0.6,e1_s=0.78,e1_r=0.4,e2_a=0.002,e2_d=0.42,e2_s=0.35,e2_r=0.3,"
       "l1_sync=0,l1_rate=0.6,l2_sync=0,l2_shape=0,l2_rate=5.4,send_amt=0.18,vol=0.872|7:f1_cut:0.28;"
       "9:w_pos:0.16;3:f1_cut:0.3;1:f1_cut:0.1;10:w_tune:0.004;2:w_tune:0.01;21:f1_cut:0.35;22:w_pos:0.35;"
       "23:w_wide:0.4;23:g_wide:0.4;24:f1_drive:0.45;24:w_fold:0.25|0:1:0:1;1:2:0:0.18;3:3:0:0.2;4:4:2:0.2;"
       "6:2:3:1|",
    248: "Radar Secreto|FX|Sirena a tempo|mode=0,voices=8,fx=0,fy=1,w_on=1,g_on=0,c_on=0,w_tab=4,w_pos=0.5,"
         "w_uni=2,l1_sync=4,l1_shape=3,e1_a=0.01,e1_d=1,e1_s=1,e1_r=0.5,w_wide=1,g_wide=1,send_amt=0.425,"
         "vol=0.339|9:w_tune:0.15;21:f1_cut:0.3;22:w_pos:0.35;22:g_spray:0.35;23:w_wide:0.4;24:f1_drive:0.45;"
         "24:w_fold:0.25|0:9:0:0.623;1:2:2:0.438;3:3:2:0.222;6:2:2:1|",
    234: "Radar Suave|SECUENCIA|Pluck de sierra · Secuencia de 16 pasos|mode=0,voices=10,fx=0.2,fy=0.6,w_on=1,"
         "g_on=0,c_on=1,w_tab=1,w_pos=0.54,w_uni=3,w_det=0.1,c_shape=0.185,f1_type=1,f1_cut=799.375,f1_res=0.468,"
         "f1_drive=0.225,f1_key=0.5,w_wide=0.722,e1_a=0.001,e1_d=0.227,e1_s=0.023,e1_r=0.341,e2_a=0.001,"
         "e2_d=0.384,e2_s=0,e2_r=0.22,send_amt=0.19,seq_on=1,seq_mode=1,seq_rate=4,seq_scale=1,seq_swing=0.231,"
         "seq_dur=0.627,seq_human=0.291,seq_accent=0.552,seq_evolve=0.482,vol=1,busA_lvl=1.53|7:f1_cut:0.55;"
         "1:f1_cut:0.144;21:f1_cut:0.35;22:w_pos:0.35;23:w_wide:0.4;24:f1_drive:0.45;24:w_fold:0.25|"
         "1:2:0:0.156;3:3:2:0.225;6:2:3:1|5",
}

# Design choices that the bank's counts rest on (names, so the intent reads at a glance).
LEAD_POLY = {"Antorcha Celeste", "Corona Eléctrica", "Faro Encendido", "Faro Nocturno", "Faro Oscuro",
             "Flecha Infinita", "Prisma Vivo", "Señal Nocturna", "Voltio Tranquilo"}
BASS_LEGATO = {"Ancla Perdida", "Lava Profunda", "Motor Suave", "Pulmón Feroz", "Pulmón Profundo",
               "Pulmón Torcido", "Raíz Digital", "Raíz Solar", "Volcán Lunar"}
SUB_LEGATO = {"Abismo Suave", "Corazón Hipnótico", "Cueva Viva", "Sombra Ardiente", "Sombra Líquida",
              "Sótano Violeta", "Sub Suave"}
SUB_WITH_WAVE = {"Fondo Neón", "Gravedad Torcida", "Sótano Afilado"}
SEQ_MONO = {"Circuito Solar", "Latido Celeste", "Latido Vivo", "Patrón Oscuro", "Pulso Salvaje", "Pulso Vivo",
            "Ritmo Perdido", "Ritmo Profundo"}
SEQ_GENERATIVE = {"Mapa Magnético", "Mosaico Cósmico", "Telar Púrpura", "Telar Solar"}
WAVE_OFF_ELSEWHERE = {"Ceniza Lejana", "Viento Torcido"}
# Low, centred sounds: no stereo macro and no send reverb, so the low end stays mono and dry.
DRY_LEADS = {"Chispa Afilada", "Filo Encendido", "Trueno Eléctrico"}
BASS_BODY_MACRO = {"Martillo Brillante", "Martillo Púrpura", "Martillo Secreto"}

# ----------------------------------------------------------------------------------------------------------------------
# Words of the names and what they do to a sound.

TRAITS = {
    "afilado": dict(bright=0.3, res=0.2, snap=1), "afilada": dict(bright=0.3, res=0.2, snap=1),
    "suave": dict(soft=1, bright=-0.25, res=-0.15), "tranquilo": dict(soft=1, bright=-0.2, slow=0.5),
    "oscuro": dict(bright=-0.45), "oscura": dict(bright=-0.45), "secreto": dict(bright=-0.3, soft=0.5),
    "secreta": dict(bright=-0.3, soft=0.5), "brillante": dict(bright=0.4), "plateado": dict(bright=0.2, table=3),
    "plateada": dict(bright=0.2, table=3), "plata": dict(bright=0.2, table=3),
    "helado": dict(table=0, bright=0.2, cold=1), "helada": dict(table=0, bright=0.2, cold=1),
    "hielo": dict(table=0, cold=1), "fría": dict(table=0, cold=1), "glaciar": dict(table=0, cold=1, slow=0.5),
    "cristal": dict(table=0, bright=0.15), "cristalino": dict(table=0, bright=0.2),
    "cristalina": dict(table=0, bright=0.2),
    "eléctrico": dict(table=4, fm=0.5), "eléctrica": dict(table=4, fm=0.5), "voltio": dict(table=4),
    "rayo": dict(table=4, bright=0.2), "relámpago": dict(table=4, bright=0.3, fold=0.5),
    "trueno": dict(drive=0.6, bright=-0.1), "neón": dict(table=4, bright=0.25),
    "cósmico": dict(wide=0.5, move=0.6), "cósmica": dict(wide=0.5, move=0.6), "galaxia": dict(wide=0.6, move=0.5),
    "astro": dict(wide=0.4), "nebulosa": dict(wide=0.6, move=0.5), "órbita": dict(move=0.7),
    "torcido": dict(fold=1, fm=0.4, move=0.3), "torcida": dict(fold=1, fm=0.4, move=0.3),
    "digital": dict(table=5, lofi=1), "dorado": dict(warm=1, chorus=1), "dorada": dict(warm=1, chorus=1),
    "oro": dict(warm=1), "violeta": dict(table=2, phase=1), "púrpura": dict(table=2, phase=1),
    "solar": dict(drive=0.5, bright=0.2), "ardiente": dict(drive=0.8), "encendido": dict(drive=0.6, bright=0.1),
    "encendida": dict(drive=0.6, bright=0.1), "llama": dict(drive=0.6), "lava": dict(drive=0.7, bright=-0.2),
    "volcán": dict(drive=0.8), "antorcha": dict(drive=0.4, bright=0.1), "chispa": dict(snap=1, bright=0.2),
    "lunar": dict(bright=-0.2, space=0.5), "nocturno": dict(bright=-0.25, space=0.5),
    "nocturna": dict(bright=-0.25, space=0.5), "dormido": dict(soft=1, slow=0.6, bright=-0.3),
    "dormida": dict(soft=1, slow=0.6, bright=-0.3), "profundo": dict(deep=1, bright=-0.3),
    "profunda": dict(deep=1, bright=-0.3), "sagrado": dict(table=2, space=1), "sagrada": dict(table=2, space=1),
    "templo": dict(space=1), "catedral": dict(space=1.5), "altar": dict(space=1, table=7),
    "infinito": dict(long=1, space=1), "infinita": dict(long=1, space=1), "eterno": dict(long=1),
    "feroz": dict(drive=0.7, res=0.2, move=0.4), "salvaje": dict(drive=0.8, move=0.5),
    "rebelde": dict(drive=0.6, move=0.6), "bestia": dict(drive=0.8, deep=0.5),
    "hipnótico": dict(rhythm=1), "hipnótica": dict(rhythm=1), "perdido": dict(lofi=0.6, bright=-0.2, space=0.5),
    "perdida": dict(lofi=0.6, bright=-0.2, space=0.5), "lejano": dict(space=1, bright=-0.25),
    "lejana": dict(space=1, bright=-0.25), "antiguo": dict(lofi=0.8, warm=0.5), "antigua": dict(lofi=0.8, warm=0.5),
    "vivo": dict(move=0.8), "viva": dict(move=0.8), "líquido": dict(liquid=1), "líquida": dict(liquid=1),
    "magnético": dict(tape=1), "magnética": dict(tape=1), "elegante": dict(chorus=1, soft=0.4),
    "gigante": dict(big=1, deep=0.4), "celeste": dict(bright=0.2, wide=0.4, air=1), "fantasma": dict(air=1, space=1),
    "voz": dict(table=2), "coro": dict(table=2), "órgano": dict(table=7), "piano": dict(table=6),
    "campana": dict(table=3), "metal": dict(table=3), "chatarra": dict(table=3, lofi=0.5), "óxido": dict(lofi=0.5),
    "martillo": dict(snap=1, drive=0.3), "motor": dict(rhythm=0.6, drive=0.3), "tanque": dict(drive=0.6, big=0.5),
    "toro": dict(drive=0.5), "gravedad": dict(deep=1), "abismo": dict(deep=1), "sótano": dict(deep=0.5),
    "cable": dict(fold=0.4, move=0.4), "vitrola": dict(lofi=1, vinyl=1), "café": dict(warm=1, chorus=0.5),
    "madera": dict(warm=1, snap=0.5), "ámbar": dict(warm=1), "enjambre": dict(move=1),
    "tormenta": dict(move=0.8, noise=1), "viento": dict(noise=1, air=1), "ceniza": dict(noise=0.6, lofi=0.4),
    "niebla": dict(air=0.8, soft=0.5), "bruma": dict(air=0.8, soft=0.5), "aire": dict(air=1),
    "marea": dict(liquid=1), "océano": dict(liquid=1, wide=0.4), "ola": dict(liquid=1),
    "gota": dict(liquid=1, snap=1), "lluvia": dict(liquid=0.6), "burbuja": dict(liquid=1, fm=0.3),
    "seda": dict(soft=1, chorus=1), "manto": dict(soft=0.6, warm=0.5), "velo": dict(soft=0.8, air=0.5),
    "prisma": dict(wide=0.5, table=0), "fibra": dict(soft=0.3), "malla": dict(move=0.4),
}

TABLE_WORDS = {0: "cristal", 1: "sierra analógica", 2: "onda vocal", 3: "onda metálica", 4: "pulso",
               5: "onda digital", 6: "onda suave", 7: "órgano"}
GRAIN_WORDS = {0: "voz etérea", 1: "campanas", 2: "cuerda", 3: "aire", 4: "coro digital"}


def name_traits(name):
    t = {}
    for word in re.split(r"\s+", name.lower()):
        for key, value in TRAITS.get(word, {}).items():
            t[key] = value if key == "table" else t.get(key, 0) + value
    return t


# ----------------------------------------------------------------------------------------------------------------------
# Record model.

class Preset:
    def __init__(self, index, name, category):
        self.index = index
        self.name = name
        self.category = category
        self.description = ""
        self.params = {}
        self.routes = []      # (source, destination id, amount) before the macro routes
        self.macro = []       # the macro routes, always last
        self.fx = []          # (slot, kind, preset, mix)
        self.pattern = ""
        self.rng = random.Random(zlib.crc32(name.encode("utf-8")))
        self.t = name_traits(name)

    def tr(self, key):
        return self.t.get(key, 0)

    def u(self, lo, hi):
        return self.rng.uniform(lo, hi)

    def pick(self, items):
        return self.rng.choice(list(items))

    def set(self, key, value):
        lo, hi, kind = PARAMS[key]
        value = min(max(value, lo), hi)
        if kind in ("c", "i", "b", "s"):
            value = int(round(value))
        elif hi - lo >= 50:
            # Hertz, milliseconds and grains per second read best without a long fraction.
            value = round(value) if value >= 1000 else round(value, 1)
        self.params[key] = value

    def get(self, key):
        return self.params.get(key, DEFAULTS.get(key, 0))

    def route(self, source, dest, amount):
        self.routes.append((source, dest, round(max(-0.3, min(0.6, amount)), 3)))


def fmt(value):
    if isinstance(value, int):
        return str(value)
    text = "%.3f" % value
    text = text.rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


# Canonical order of the parameter list, so records read alike.
ORDER = ["mode", "voices", "glide", "oct", "fx", "fy", "w_on", "g_on", "c_on", "w_tab", "w_pos", "w_uni", "w_det",
         "w_fm", "w_fold", "w_wide", "w_vol", "c_shape", "c_sub", "c_suboct", "c_subshape", "c_noise", "c_ntype",
         "c_lp", "c_tune", "c_vol", "g_src", "g_size", "g_dens", "g_spray", "g_shape", "g_scan", "g_wide", "f1_type",
         "f1_cut", "f1_res", "f1_drive", "f1_key", "e1_a", "e1_d", "e1_s", "e1_r", "e2_a", "e2_d", "e2_s", "e2_r",
         "e3_a", "e3_d", "e3_s", "e3_r", "e3_c", "l1_sync", "l1_shape", "l1_rate", "l2_sync", "l2_shape", "l2_rate",
         "l3_rate", "func1_sync", "func2_sync", "rnd1_sync", "rnd1_smooth", "rnd2_sync", "rnd2_smooth", "rnd3_sync",
         "rnd3_smooth", "velamp", "send_amt", "seq_on", "seq_mode", "seq_rate", "seq_scale", "seq_swing", "seq_dur",
         "seq_human", "seq_accent", "seq_evolve", "arp_mode", "arp_oct", "vol", "busA_lvl", "busB_lvl"]
assert sorted(ORDER) == sorted(PARAMS)


def record_text(p):
    params = ",".join("%s=%s" % (k, fmt(p.params[k])) for k in ORDER if k in p.params)
    routes = ";".join("%d:%s:%s" % (s, d, fmt(a)) for s, d, a in p.routes + p.macro)
    fx = ";".join("%d:%d:%d:%s" % (s, k, n, fmt(m)) for s, k, n, m in p.fx)
    return "|".join([p.name, p.category, p.description, params, routes, fx, p.pattern])


# ----------------------------------------------------------------------------------------------------------------------
# Common building blocks.

def cut(p, base, spread=0.15):
    """A filter cutoff around `base` Hz, moved by the name's brightness (in octaves) and a little chance."""
    octaves = p.tr("bright") * 2.0 + p.u(-spread, spread) * 2.0
    return base * 2.0 ** octaves


def envelope(p, n, a, d, s, r):
    p.set("e%d_a" % n, a)
    p.set("e%d_d" % n, d)
    p.set("e%d_s" % n, s)
    p.set("e%d_r" % n, r)


def table(p, choices):
    t = p.t.get("table")
    return t if t is not None else p.pick(choices)


def filter_block(p, ftype, cutoff, res, drive, key):
    p.set("f1_type", ftype)
    p.set("f1_cut", round(cutoff, 1) if cutoff < 1000 else round(cutoff))
    p.set("f1_res", res + p.tr("res"))
    p.set("f1_drive", drive + 0.25 * p.tr("drive"))
    p.set("f1_key", key)


def layers(p, w, g, c):
    p.set("w_on", w)
    p.set("g_on", g)
    p.set("c_on", c)


def lfo(p, n, sync, shape, rate):
    p.set("l%d_sync" % n, sync)
    if shape is not None:
        p.set("l%d_shape" % n, shape)
    p.set("l%d_rate" % n, rate)


def grain(p, src, size, dens, spray, shape=None, scan=None):
    p.set("g_src", src)
    p.set("g_size", size)
    p.set("g_dens", dens)
    p.set("g_spray", spray)
    if shape is not None:
        p.set("g_shape", shape)
    if scan is not None:
        p.set("g_scan", scan)


def randoms(p, n, sync, smooth):
    p.set("rnd%d_sync" % n, sync)
    p.set("rnd%d_smooth" % n, smooth)


def space_slots(p, room_mix, room=None, send=None, delay=None, delay_mix=0.2):
    """Slot 1 room reverb, slot 3 delay, slot 6 send reverb: the rack's usual ambience."""
    if room_mix > 0:
        p.fx.append((1, SPACE, room if room is not None else p.pick([0, 1, 3]), room_mix))
    if delay is not None:
        p.fx.append((3, 3, delay, delay_mix))
    if send is not None:
        p.fx.append((6, SPACE, send, 1))


# ----------------------------------------------------------------------------------------------------------------------
# The twelve categories.

def design_lead(p):
    mono = p.name not in LEAD_POLY
    p.set("mode", 1 if mono else 0)
    if mono:
        p.set("glide", p.u(0.02, 0.08) + 0.05 * p.tr("soft") + 0.04 * p.tr("liquid"))
    else:
        p.set("voices", p.pick([6, 8]))
    p.set("fx", p.u(0.12, 0.3))
    p.set("fy", p.u(0.62, 0.82))
    grains = p.rng.random() < 0.35 or p.tr("air") > 0
    layers(p, 1, 1 if grains else 0, 1)
    tab = table(p, [1, 1, 4, 5, 2])
    p.set("w_tab", tab)
    p.set("w_pos", p.u(0.2, 0.75))
    p.set("w_uni", p.pick([3, 4, 5, 6]) + (2 if p.tr("wide") else 0))
    p.set("w_det", p.u(0.1, 0.22))
    p.set("w_fm", 0.04 + 0.15 * p.tr("fm"))
    if p.tr("fold"):
        p.set("w_fold", 0.15 * p.tr("fold") + p.u(0.05, 0.15))
    p.set("w_wide", 0.35 if p.name in DRY_LEADS else p.u(0.6, 0.9))
    p.set("c_shape", p.u(0.1, 0.6))
    p.set("c_sub", p.u(0.15, 0.35))
    p.set("c_noise", 0)
    if grains:
        grain(p, p.pick([0, 2, 4]), p.u(60, 120), p.u(16, 30), p.u(0.2, 0.4))
    filter_block(p, p.pick([0, 0, 1]), cut(p, 2400), p.u(0.3, 0.45), p.u(0.2, 0.35), p.u(0.2, 0.4))
    dark = p.tr("bright") < -0.2
    if dark:
        # "Filtro cerrado": a third of the usual cutoff and little key tracking, so the top octaves stay shut on
        # high notes too.
        p.set("f1_cut", round(p.get("f1_cut") * 0.35, 1))
        p.set("f1_key", 0.1)
    envelope(p, 1, 0.002 + 0.02 * p.tr("soft") + 0.05 * p.tr("slow"), p.u(0.4, 0.8), p.u(0.7, 0.9),
             p.u(0.25, 0.45) + 0.6 * p.tr("long"))
    envelope(p, 2, 0.002, p.u(0.25, 0.6), p.u(0.2, 0.4), 0.3)
    lfo(p, 2, 0, 0, p.u(4.8, 6.0))
    p.set("velamp", p.u(0.45, 0.7))
    p.set("send_amt", 0.08 if p.name in DRY_LEADS else p.u(0.14, 0.24) + 0.08 * p.tr("space"))
    # A closed filter stays closed: the envelope and the velocity open it by less.
    p.route(7, "f1_cut", (p.u(0.2, 0.34) + 0.08 * p.tr("snap")) * (0.5 if dark else 1))
    p.route(1, "f1_cut", p.u(0.08, 0.14) * (0.4 if dark else 1))
    p.route(3, "f1_cut", p.u(0.2, 0.3))
    # A gentle vibrato on LFO 2 (0.002 of the +-24 semitone range is 10 cents), deeper where the name moves.
    p.route(10, "w_tune", 0.004 if p.tr("move") or p.tr("liquid") else 0.002)
    if p.tr("move") or p.tr("rhythm"):
        lfo(p, 1, p.pick([3, 4]), 1, 2)
        p.route(9, "w_pos", p.u(0.1, 0.2))
    if p.tr("fold"):
        p.route(2, "w_fold", p.u(0.15, 0.3))
    p.fx.append((0, 1, 2 if p.tr("drive") >= 0.6 else p.pick([0, 1]), 1))
    if p.tr("lofi"):
        p.fx[-1] = (0, 9, 0, round(p.u(0.4, 0.6), 3))
    space_slots(p, round(p.u(0.1, 0.2), 3), delay=p.pick([0, 1]), delay_mix=round(p.u(0.15, 0.25), 3),
                send=None if p.name in DRY_LEADS else p.pick([3, 0]))
    if p.tr("chorus") or not mono:
        p.fx.append((4, 4, p.pick([0, 2]), round(p.u(0.2, 0.3), 3)))
    p.fx.sort()
    kind = "mono" if mono else "polifónico"
    feats = ["%s %s" % (TABLE_WORDS[tab], kind)]
    if mono and p.get("glide") > 0.09:
        feats.append("glide largo")
    elif mono:
        feats.append("glide corto")
    if p.tr("fold"):
        feats.append("pliegue con la presión")
    if p.tr("drive") >= 0.6:
        feats.append("saturación al rojo")
    if p.tr("move") or p.tr("rhythm"):
        feats.append("posición que se mueve a tempo")
    if p.tr("bright") > 0.2:
        feats.append("filtro abierto y brillante")
    elif p.tr("bright") < -0.2:
        feats.append("filtro cerrado y oscuro")
    feats.append("vibrato y rueda al filtro")
    return "Lead de " + " · ".join(feats)


def design_bass(p):
    p.set("mode", 2 if p.name in BASS_LEGATO else 1)
    p.set("glide", p.u(0.02, 0.06) + (0.03 if p.name in BASS_LEGATO else 0))
    p.set("fx", p.u(0.15, 0.3))
    p.set("fy", p.u(0.4, 0.55))
    layers(p, 1, 0, 1)
    tab = table(p, [1, 1, 4, 6, 5])
    p.set("w_tab", tab)
    p.set("w_pos", p.u(0.15, 0.6))
    p.set("w_uni", p.pick([1, 2, 3]) + (2 if p.tr("big") else 0))
    p.set("w_det", p.u(0.04, 0.12))
    p.set("w_fm", 0.02 + 0.15 * p.tr("fm"))
    if p.tr("fold") or p.tr("drive") > 0.6:
        p.set("w_fold", p.u(0.05, 0.2) + 0.1 * p.tr("fold"))
    # The unison voices stay centred: a bass's low end is mono on every system. (The draw keeps each name's
    # random sequence as it was.)
    p.u(0.15, 0.35)
    p.set("w_wide", 0)
    p.set("c_shape", p.u(0.0, 0.7))
    p.set("c_sub", p.u(0.5, 0.8) + 0.15 * p.tr("deep"))
    p.set("c_suboct", 0)
    p.set("c_subshape", p.pick([0, 0, 1]))
    p.set("c_noise", 0)
    filter_block(p, 0, cut(p, 700, 0.2), p.u(0.3, 0.5), p.u(0.3, 0.5), p.u(0.1, 0.3))
    envelope(p, 1, 0.001 + 0.004 * p.tr("soft"), p.u(0.3, 0.7), p.u(0.65, 0.9), p.u(0.08, 0.18))
    envelope(p, 2, 0.001, p.u(0.12, 0.35) + 0.15 * p.tr("soft"), p.u(0.0, 0.15), 0.15)
    p.set("velamp", p.u(0.35, 0.55))
    p.route(7, "f1_cut", p.u(0.3, 0.45) + 0.08 * p.tr("snap") - 0.1 * p.tr("soft"))
    p.route(1, "f1_cut", p.u(0.1, 0.18))
    if p.tr("rhythm"):
        lfo(p, 1, p.pick([4, 5, 7]), 0, 2)
        p.route(9, "f1_cut", p.u(0.15, 0.25))
    if p.tr("fold"):
        envelope(p, 3, 0.001, p.u(0.15, 0.3), 0, 0.2)
        p.route(8, "w_fold", p.u(0.2, 0.35))
    if p.tr("move"):
        randoms(p, 1, p.pick([3, 4]), p.u(0.2, 0.5))
        p.route(15, "w_pos", p.u(0.1, 0.18))
    if p.tr("drive") >= 0.5:
        p.fx.append((0, 1, p.pick([2, 3]), round(p.u(0.6, 0.8), 3)))
    elif p.tr("lofi"):
        p.fx.append((0, 9, 1, round(p.u(0.4, 0.6), 3)))
    else:
        p.fx.append((0, 8, p.pick([0, 2]), 1))
    if p.rng.random() < 0.4:
        p.fx.append((3, 3, 3, round(p.u(0.08, 0.14), 3)))
    if p.tr("chorus") or p.tr("warm"):
        p.fx.append((4, 4, 2, round(p.u(0.15, 0.25), 3)))
    p.fx.sort()
    if not (p.tr("rhythm") or p.tr("fold") or p.tr("drive") >= 0.5):
        # A bass sold on its filter envelope starts the note closed and resonant, so each attack opens audibly
        # and falls back within a quarter second; the wave sits on its table's richest frames, so the filter
        # has partials to sweep.
        if tab in BRIGHT_POSITION:
            p.set("w_pos", BRIGHT_POSITION[tab])
        p.set("f1_cut", round(p.get("f1_cut") * 0.4, 1))
        p.set("f1_res", min(0.7, p.get("f1_res") + 0.15))
        p.set("e2_d", min(p.get("e2_d"), 0.25))
        p.set("e2_s", 0)
        # The envelope alone moves the filter: a velocity route, even a small one, holds a cutoff this low open
        # above the sweep.
        replace_route(p, 7, "f1_cut", 0.55)
        drop_route(p, 1, "f1_cut")
    play = "legato" if p.name in BASS_LEGATO else "mono"
    feats = ["Bajo %s de %s" % (play, TABLE_WORDS[tab]), "sub seno" if p.get("c_subshape") == 0 else "sub triángulo"]
    if p.tr("rhythm"):
        feats.append("filtro a tempo")
    elif p.tr("fold"):
        feats.append("pliegue en el ataque")
    elif p.tr("drive") >= 0.5:
        feats.append("saturado")
    else:
        feats.append("envolvente de filtro")
    return " · ".join(feats)


def design_sub(p):
    wave = p.name in SUB_WITH_WAVE
    p.set("mode", 2 if p.name in SUB_LEGATO else 1)
    p.set("glide", p.u(0.03, 0.08) + (0.04 if p.name in SUB_LEGATO else 0))
    p.set("fx", 0.5 if not wave else p.u(0.15, 0.25))
    p.set("fy", p.u(0.05, 0.15) if not wave else p.u(0.25, 0.35))
    layers(p, 1 if wave else 0, 0, 1)
    if wave:
        p.set("w_tab", p.t.get("table", 6))
        p.set("w_pos", p.u(0.1, 0.4))
        p.set("w_uni", 1)
        p.set("w_fm", 0)
        if p.tr("fold"):
            p.set("w_fold", p.u(0.1, 0.2))
        p.set("w_wide", 0)
    p.set("c_shape", p.u(0.0, 0.3) + 0.3 * p.tr("snap"))
    p.set("c_sub", p.u(0.75, 1.0))
    p.set("c_suboct", 1 if p.tr("deep") and p.rng.random() < 0.5 else 0)
    p.set("c_subshape", 1 if p.tr("snap") or p.tr("drive") else 0)
    p.set("c_noise", 0)
    p.set("c_lp", cut(p, 900, 0.2))
    p.set("c_vol", 0.8)
    filter_block(p, 0, cut(p, 320, 0.15), p.u(0.1, 0.25), p.u(0.15, 0.3) + 0.1 * p.tr("drive"), 0.1)
    envelope(p, 1, p.u(0.003, 0.008) + 0.01 * p.tr("soft"), p.u(0.4, 1.0), p.u(0.88, 1.0), p.u(0.12, 0.25))
    envelope(p, 2, 0.001, p.u(0.1, 0.25), 0.1, 0.15)
    p.set("velamp", p.u(0.25, 0.4))
    p.route(7, "f1_cut", p.u(0.1, 0.2) + 0.08 * p.tr("snap"))
    if p.tr("rhythm") or p.tr("move"):
        lfo(p, 1, p.pick([3, 4]), 0, 2)
        p.route(9, "f1_cut", p.u(0.08, 0.14))
    if p.tr("drive"):
        p.fx.append((0, 1, 1, round(p.u(0.5, 0.7), 3)))
    p.fx.append((3 if p.fx else 0, 8, p.pick([0, 2]), 1))
    if p.rng.random() < 0.4:
        p.fx.append((4, 7, 2, 1))
    p.fx.sort()
    feats = ["Sub %s" % ("legato" if p.name in SUB_LEGATO else "mono"),
             "seno puro" if p.get("c_subshape") == 0 else "triángulo con cuerpo"]
    if wave:
        feats.append("%s encima" % TABLE_WORDS[p.get("w_tab")])
    if p.get("c_suboct") == 1:
        feats.append("dos octavas abajo")
    feats.append("compresión")
    return " · ".join(feats)


def design_pad(p):
    p.set("mode", 0)
    p.set("voices", p.pick([8, 10, 12]))
    grains = p.rng.random() < 0.8 or p.tr("air")
    p.set("fx", p.u(0.3, 0.55) if grains else p.u(0.1, 0.2))
    p.set("fy", p.u(0.8, 0.95))
    layers(p, 1, 1 if grains else 0, 1)
    tab = table(p, [0, 1, 2, 6, 7, 5])
    p.set("w_tab", tab)
    p.set("w_pos", p.u(0.3, 0.7))
    p.set("w_uni", p.pick([5, 6, 7, 8]))
    p.set("w_det", p.u(0.2, 0.32))
    p.set("w_fm", 0.02 + 0.1 * p.tr("fm"))
    if p.tr("fold"):
        p.set("w_fold", p.u(0.08, 0.2))
    p.set("w_wide", p.u(0.85, 1.0))
    p.set("c_shape", p.u(0.2, 0.5))
    p.set("c_sub", p.u(0.1, 0.25))
    p.set("c_noise", 0.04 * p.tr("air"))
    p.set("c_ntype", 1)
    if grains:
        src = 0 if tab == 2 else (3 if p.tr("air") else p.pick([0, 2, 4]))
        grain(p, src, p.u(140, 280), p.u(18, 40), p.u(0.4, 0.7), shape=p.u(0.2, 0.5))
        p.set("g_wide", p.u(0.8, 1.0))
    filter_block(p, p.pick([0, 1]), cut(p, 2200, 0.2), p.u(0.18, 0.32), p.u(0.1, 0.2), 0.2)
    slow = p.tr("slow") + p.tr("soft")
    envelope(p, 1, p.u(0.6, 1.4) + 0.6 * slow, p.u(1.2, 2.5), p.u(0.8, 0.95), p.u(1.8, 3.2) + 1.5 * p.tr("long"))
    envelope(p, 2, p.u(0.8, 2.0), p.u(1.5, 3.0), p.u(0.4, 0.6), 2.0)
    lfo(p, 1, 0, p.pick([0, 1]), p.u(0.08, 0.3))
    p.set("velamp", p.u(0.25, 0.4))
    p.set("send_amt", p.u(0.3, 0.42) + 0.05 * p.tr("space"))
    p.route(7, "f1_cut", p.u(0.12, 0.22))
    p.route(9, "w_pos", p.u(0.1, 0.22))
    if p.tr("move") or p.tr("liquid"):
        p.set("l3_rate", p.u(0.05, 0.2))
        p.route(11, "f1_cut", p.u(0.06, 0.12))
    if grains:
        randoms(p, 2, p.pick([1, 2]), p.u(0.6, 0.9))
        p.route(16, "g_spray", p.u(0.1, 0.2))
    if p.tr("rhythm"):
        lfo(p, 2, p.pick([4, 5]), 3, 4)
        p.route(10, "f1_cut", p.u(0.12, 0.2))
    if p.tr("fold"):
        p.route(9, "w_fold", p.u(0.1, 0.2))
    if p.tr("drive"):
        p.fx.append((0, 1, 1, round(p.u(0.5, 0.8), 3)))
    room = 4 if p.tr("bright") < 0 else p.pick([0, 3])
    space_slots(p, round(p.u(0.22, 0.32), 3), room=room, send=2 if p.tr("space") >= 1 else p.pick([0, 4]),
                delay=p.pick([1, 4]) if p.rng.random() < 0.5 else None, delay_mix=round(p.u(0.12, 0.2), 3))
    if p.tr("phase"):
        p.fx.append((4, 6, 1, 0.4))
    else:
        p.fx.append((4, 4, 1, round(p.u(0.35, 0.5), 3)))
    p.fx.sort()
    feats = ["Pad lento de %s" % TABLE_WORDS[tab]]
    if grains:
        feats.append("granos de %s" % GRAIN_WORDS[p.get("g_src")])
    feats.append("phaser lento" if p.tr("phase") else "unísono ancho")
    if p.tr("rhythm"):
        feats.append("filtro a tempo")
    return " · ".join(feats)


def design_pluck(p):
    p.set("mode", 0)
    p.set("voices", p.pick([8, 10, 12]))
    grains = p.tr("liquid") > 0 or "Grano" in p.name or p.rng.random() < 0.25
    p.set("fx", p.u(0.3, 0.45) if grains else p.u(0.12, 0.25))
    p.set("fy", p.u(0.6, 0.8))
    layers(p, 1, 1 if grains else 0, 1)
    tab = table(p, [0, 1, 1, 4, 6, 3])
    p.set("w_tab", tab)
    p.set("w_pos", p.u(0.2, 0.7))
    p.set("w_uni", p.pick([2, 3, 4]))
    p.set("w_det", p.u(0.06, 0.14))
    p.set("w_fm", 0.03 + 0.15 * p.tr("fm") + 0.1 * p.tr("liquid"))
    p.set("w_wide", p.u(0.55, 0.8))
    p.set("w_vol", 1.0)
    p.set("c_shape", p.u(0.1, 0.6))
    p.set("c_sub", p.u(0.1, 0.3) + 0.2 * p.tr("deep"))
    p.set("c_noise", 0)
    if grains:
        grain(p, p.pick([1, 2]) if "Grano" in p.name else 2, p.u(25, 60), p.u(30, 60), p.u(0.1, 0.3),
              shape=p.u(0.0, 0.3))
    filter_block(p, p.pick([0, 1]), cut(p, 1000, 0.2), p.u(0.3, 0.5), p.u(0.15, 0.3), p.u(0.4, 0.6))
    # The metal table's upper partials pass a 12 dB slope and key tracking: a dark name on it takes the 24 dB
    # low-pass, lower, with little tracking and a gentler filter envelope.
    # The early frames of the table carry the fewest upper partials.
    dark_metal = tab == 3 and p.tr("bright") < 0
    if dark_metal:
        p.set("w_pos", 0.1)
        p.set("f1_type", 0)
        p.set("f1_cut", round(p.get("f1_cut") * 0.6, 1))
        p.set("f1_key", 0.2)
    decay = p.u(0.18, 0.45) + 0.2 * p.tr("deep") + 0.15 * p.tr("soft")
    envelope(p, 1, 0.001, decay, p.u(0.0, 0.05), p.u(0.2, 0.4))
    envelope(p, 2, 0.001, decay * p.u(0.5, 0.8), 0, 0.2)
    p.set("velamp", p.u(0.65, 0.85))
    p.set("send_amt", p.u(0.15, 0.25))
    p.route(7, "f1_cut", (p.u(0.4, 0.55) + 0.05 * p.tr("snap") - 0.1 * p.tr("soft")) * (0.25 if dark_metal else 1))
    p.route(1, "f1_cut", p.u(0.15, 0.22))
    if p.tr("liquid") or p.tr("fm"):
        p.route(7, "w_fm", p.u(0.15, 0.3))
    if p.tr("move"):
        randoms(p, 3, 4, 0)
        p.route(17, "w_pos", p.u(0.1, 0.2))
    if p.tr("fold"):
        p.route(7, "w_fold", p.u(0.2, 0.3))
    if p.tr("lofi"):
        p.fx.append((0, 9, p.pick([0, 1]), round(p.u(0.4, 0.6), 3)))
    elif p.tr("drive"):
        p.fx.append((0, 1, 0, 1))
    space_slots(p, round(p.u(0.12, 0.2), 3), room=p.pick([1, 3]), delay=p.pick([0, 1, 4]),
                delay_mix=round(p.u(0.18, 0.28), 3), send=3)
    if p.tr("chorus") or p.rng.random() < 0.3:
        p.fx.append((4, 4, 2, round(p.u(0.2, 0.3), 3)))
    p.fx.sort()
    feats = ["Pluck de %s" % TABLE_WORDS[tab], "caída de %d ms" % int(round(decay * 1000, -1))]
    if grains:
        feats.append("granos de %s" % GRAIN_WORDS[p.get("g_src")])
    feats.append("delay %s" % ("en lluvia" if (3, 3, 4) in [f[:3] for f in p.fx] else "ping-pong"))
    return " · ".join(feats)


def design_keys(p):
    organ = "Órgano" in p.name
    p.set("mode", 0)
    p.set("voices", p.pick([10, 12, 16]))
    p.set("fx", p.u(0.12, 0.25))
    p.set("fy", p.u(0.62, 0.8))
    layers(p, 1, 0, 1)
    if organ:
        p.set("w_vol", 0.9)
        tab = 7
    elif p.tr("table") is not None and "table" in p.t:
        tab = p.t["table"]
    else:
        tab = p.pick([6, 6, 0, 1, 4])
    p.set("w_tab", tab)
    p.set("w_pos", p.u(0.2, 0.6))
    p.set("w_uni", 1 if organ else p.pick([2, 3]))
    p.set("w_det", p.u(0.04, 0.1))
    ep = "Atelier" in p.name or "Café" in p.name or "Lámpara" in p.name
    p.set("w_fm", p.u(0.15, 0.3) if ep else p.u(0.02, 0.08))
    p.set("w_wide", p.u(0.4, 0.65))
    p.set("c_shape", p.u(0.3, 0.8) if organ else p.u(0.0, 0.3))
    p.set("c_sub", p.u(0.15, 0.35))
    if p.tr("vinyl") or p.tr("lofi"):
        p.set("c_noise", p.u(0.08, 0.15))
        p.set("c_ntype", 2)
    else:
        p.set("c_noise", 0)
    filter_block(p, 1, cut(p, 1800 if organ else 1100, 0.2), p.u(0.15, 0.3), p.u(0.15, 0.3), p.u(0.3, 0.5))
    if organ:
        envelope(p, 1, 0.006, 0.3, 1.0, 0.12)
        envelope(p, 2, 0.003, 0.15, 0.6, 0.2)
    else:
        # Struck keys (piano, electric piano, hammer) die away while held: a decay of 2.6 to 4.4 s toward a
        # sustain 26 to 32 dB down, as a struck string or tine does.
        envelope(p, 1, 0.002, 2.0 * p.u(0.9, 1.8) + 0.8, 0.1 * p.u(0.25, 0.5), p.u(0.3, 0.55))
        envelope(p, 2, 0.001, p.u(0.35, 0.8), p.u(0.1, 0.25), 0.35)
    p.set("velamp", p.u(0.7, 0.9))
    p.set("send_amt", p.u(0.14, 0.22))
    p.route(7, "f1_cut", p.u(0.25, 0.4))
    p.route(1, "f1_cut", p.u(0.15, 0.25))
    if ep:
        p.route(1, "w_fm", p.u(0.1, 0.2))
        p.route(7, "w_fm", p.u(0.1, 0.2))
    if p.tr("fold"):
        p.route(2, "w_fold", p.u(0.15, 0.25))
    if organ:
        lfo(p, 2, 0, 0, p.u(5.5, 6.5))
        p.route(10, "w_tune", 0.003)
    if p.tr("vinyl") or p.tr("lofi"):
        p.fx.append((0, 9, 1, round(p.u(0.35, 0.55), 3)))
    elif p.tr("warm") or p.tr("drive"):
        p.fx.append((0, 1, 1, round(p.u(0.6, 0.9), 3)))
    space_slots(p, round(p.u(0.14, 0.22), 3), room=p.pick([1, 0]), send=p.pick([3, 0]),
                delay=3 if p.rng.random() < 0.3 else None, delay_mix=0.12)
    if ep or p.tr("phase"):
        p.fx.append((4, 6, 0, round(p.u(0.3, 0.45), 3)))
    elif organ or p.tr("chorus"):
        p.fx.append((4, 4, 0, 0.35))
    p.fx.sort()
    if organ:
        feats = ["Órgano de tiradores", "percusión corta", "vibrato y chorus"]
    elif ep:
        feats = ["Piano eléctrico de FM", "campana con la fuerza", "phaser"]
    else:
        feats = ["Teclado de %s" % TABLE_WORDS[tab], "martillo"]
    if p.tr("vinyl") or p.tr("lofi"):
        feats.append("polvo de vinilo")
    return " · ".join(feats)


def design_bell(p):
    p.set("mode", 0)
    p.set("voices", p.pick([10, 12]))
    grains = p.rng.random() < 0.5
    p.set("fx", p.u(0.25, 0.4) if grains else p.u(0.1, 0.2))
    p.set("fy", p.u(0.72, 0.88))
    layers(p, 1, 1 if grains else 0, 1)
    # Bells stay on the tables with inharmonic, glassy partials whatever other colour the name suggests.
    tab = table(p, [3, 3, 0, 5])
    if tab not in (0, 3, 5):
        tab = 3
    p.set("w_tab", tab)
    p.set("w_pos", p.u(0.3, 0.8))
    p.set("w_uni", p.pick([1, 2, 3]))
    p.set("w_det", p.u(0.02, 0.08))
    p.set("w_fm", p.u(0.3, 0.55) + 0.1 * p.tr("fm"))
    p.set("w_fold", p.u(0.0, 0.12) + 0.1 * p.tr("fold"))
    p.set("w_wide", p.u(0.6, 0.85))
    # The body oscillator rings a fifth or two octaves above: together with the FM sidebands of the metal table
    # the partials no longer line up harmonically.
    p.set("c_tune", p.pick([19, 24, 31 - 12, 28 - 12]))
    p.set("c_shape", p.u(0.6, 1.0))
    p.set("c_sub", 0)
    p.set("c_noise", 0)
    p.set("c_vol", p.u(0.5, 0.7))
    p.set("w_vol", 1.0)
    if grains:
        grain(p, 1, p.u(60, 140), p.u(12, 24), p.u(0.15, 0.35))
    filter_block(p, 1, cut(p, 6500, 0.15), p.u(0.1, 0.25), p.u(0.05, 0.15), 0.3)
    ring = p.u(2.0, 4.0) + 1.5 * p.tr("long") + 0.8 * p.tr("cold")
    envelope(p, 1, 0.001, ring, p.u(0.0, 0.05), ring * p.u(0.5, 0.8))
    envelope(p, 2, 0.001, ring * p.u(0.2, 0.35), 0, 0.5)
    p.set("velamp", p.u(0.6, 0.8))
    p.set("send_amt", p.u(0.25, 0.35) + 0.05 * p.tr("space"))
    p.route(7, "w_fm", p.u(0.2, 0.35))
    p.route(1, "w_fm", p.u(0.1, 0.18))
    p.route(7, "f1_cut", p.u(0.12, 0.2))
    if p.tr("move") or p.tr("rhythm"):
        lfo(p, 1, p.pick([0, 3]), 0, p.u(0.2, 0.6))
        p.route(9, "w_pos", p.u(0.08, 0.15))
    if p.tr("lofi"):
        p.fx.append((0, 9, 0, round(p.u(0.3, 0.5), 3)))
    elif p.tr("bright") >= 0.2:
        p.fx.append((0, 7, 1, 1))
    space_slots(p, round(p.u(0.2, 0.3), 3), room=p.pick([3, 0]), send=p.pick([2, 3]), delay=p.pick([0, 4]),
                delay_mix=round(p.u(0.18, 0.28), 3))
    if p.tr("phase") or p.tr("move"):
        p.fx.append((4, 5, 1, round(p.u(0.25, 0.35), 3)))
    else:
        p.fx.append((4, 4, 2, round(p.u(0.2, 0.3), 3)))
    p.fx.sort()
    interval = {19: "quinta", 24: "doble octava", 16: "tercera"}
    feats = ["Campana FM de %s" % TABLE_WORDS[tab], "cola de %.1f s" % ring, interval[p.get("c_tune")]]
    return " · ".join(feats)


def design_atmos(p):
    p.set("mode", 0)
    p.set("voices", p.pick([8, 10, 12]))
    wave = p.name not in WAVE_OFF_ELSEWHERE
    # Grains and the wide unison wave share the pad about equally: the grains alone average to a narrow image.
    p.set("fx", p.u(0.45, 0.65) if wave else p.u(0.6, 0.85))
    p.set("fy", p.u(0.85, 1.0))
    layers(p, 1 if wave else 0, 1, 1)
    tab = table(p, [0, 2, 6, 5])
    p.set("w_tab", tab)
    p.set("w_pos", p.u(0.2, 0.8))
    p.set("w_uni", p.pick([4, 6, 8]))
    p.set("w_det", p.u(0.2, 0.35))
    p.set("w_wide", 1)
    p.set("c_shape", p.u(0.2, 0.5))
    p.set("c_sub", 0.1)
    # The body layer is one mono voice: kept low so it colours the air without narrowing it.
    p.set("c_vol", 0.3)
    p.set("c_noise", p.u(0.03, 0.08) * (1 + p.tr("noise")))
    p.set("c_ntype", 0 if not p.tr("lofi") else 2)
    src = 3 if (p.tr("air") or p.tr("noise")) else (0 if tab == 2 else p.pick([0, 4, 2, 3]))
    grain(p, src, p.u(180, 420), p.u(18, 45), p.u(0.55, 0.9), shape=p.u(0.1, 0.4), scan=p.u(0.03, 0.2))
    p.set("g_wide", 1)
    filter_block(p, p.pick([0, 1, 1]), cut(p, 3200, 0.2), p.u(0.2, 0.4), 0.1, 0.1)
    envelope(p, 1, p.u(1.8, 4.0), 2.5, p.u(0.85, 1.0), p.u(3.5, 6.5) + 1.5 * p.tr("long"))
    envelope(p, 3, p.u(3.0, 6.0), 4.0, 0.6, 4.0)
    p.set("e3_c", p.u(-0.4, 0.4))
    lfo(p, 1, 0, p.pick([0, 5]), p.u(0.04, 0.15))
    p.set("func1_sync", p.pick([7, 8]))
    randoms(p, 1, p.pick([1, 2]), p.u(0.7, 1.0))
    p.set("velamp", 0.25)
    p.set("send_amt", p.u(0.45, 0.6))
    p.route(9, "g_start", p.u(0.08, 0.15))
    p.route(15, "g_spray", p.u(0.1, 0.2))
    p.route(8, "f1_cut", p.u(0.12, 0.22))
    p.route(12, "w_pos" if wave else "g_pitch", p.u(0.1, 0.2) if wave else 0.25)
    if p.tr("move") or p.tr("noise"):
        p.set("l3_rate", p.u(0.1, 0.3))
        p.route(11, "f1_cut", p.u(0.08, 0.15))
    if p.tr("drive") or p.tr("noise"):
        p.fx.append((0, 10, 0, 1))
    space_slots(p, round(p.u(0.35, 0.5), 3), room=2 if p.tr("space") >= 1 else 4, send=p.pick([2, 4]),
                delay=4, delay_mix=round(p.u(0.2, 0.3), 3))
    # No modulation effect after the long room: on bus B it narrows the image the grains and unison spread.
    p.fx.sort()
    feats = ["Atmósfera de granos de %s" % GRAIN_WORDS[src], "ataque de %.1f s" % p.get("e1_a")]
    feats.append("ruido y %s" % TABLE_WORDS[tab] if wave else "ruido filtrado")
    feats.append("catedral")
    return " · ".join(feats)


def design_texture(p):
    p.set("mode", 0)
    p.set("voices", p.pick([6, 8]))
    wave = p.name not in WAVE_OFF_ELSEWHERE
    grains = p.rng.random() < 0.85 or not wave
    p.set("fx", p.u(0.5, 0.8) if grains else p.u(0.2, 0.35))
    p.set("fy", p.u(0.55, 0.8))
    layers(p, 1 if wave else 0, 1 if grains else 0, 1)
    tab = table(p, [3, 5, 0, 4])
    p.set("w_tab", tab)
    p.set("w_pos", p.u(0.1, 0.9))
    p.set("w_uni", p.pick([2, 3, 4]))
    p.set("w_fm", p.u(0.1, 0.35) + 0.15 * p.tr("fm"))
    p.set("w_fold", p.u(0.1, 0.3) + 0.15 * p.tr("fold"))
    p.set("w_wide", p.u(0.7, 1.0))
    p.set("c_shape", p.u(0.3, 0.9))
    p.set("c_sub", 0)
    p.set("c_noise", p.u(0.2, 0.45) + 0.15 * p.tr("noise"))
    p.set("c_ntype", p.pick([0, 1, 2]) if not p.tr("lofi") else 2)
    if grains:
        grain(p, p.pick([2, 3, 1, 4]), p.u(20, 120), p.u(30, 80), p.u(0.5, 1.0), shape=p.u(0.4, 0.9),
              scan=p.u(0.1, 0.5))
        p.set("g_wide", p.u(0.8, 1.0))
    ftype = p.pick([5, 3, 6, 0]) if p.tr("table") == 3 or p.rng.random() < 0.5 else p.pick([1, 3])
    filter_block(p, ftype, cut(p, 1400, 0.25), p.u(0.35, 0.6), p.u(0.2, 0.4), 0.5 if ftype == 5 else 0.2)
    envelope(p, 1, p.u(0.3, 1.0), 1.5, p.u(0.8, 0.95), p.u(1.2, 2.5))
    p.set("func2_sync", p.pick([0, 1, 2]))
    randoms(p, 1, p.pick([4, 5]), p.u(0.0, 0.3))
    randoms(p, 2, p.pick([3, 4]), p.u(0.2, 0.6))
    lfo(p, 1, p.pick([0, 2, 3]), p.pick([4, 5]), p.u(0.5, 3.0))
    p.set("velamp", 0.4)
    p.set("send_amt", p.u(0.25, 0.4))
    p.route(15, "g_start" if grains else "w_pos", p.u(0.15, 0.3))
    p.route(16, "f1_cut", p.u(0.1, 0.2))
    p.route(13, "c_shape", p.u(0.2, 0.4))
    p.route(9, "w_fold" if wave else "g_spray", p.u(0.1, 0.2))
    slot0 = 9 if p.tr("lofi") else p.pick([5, 6, 1])
    p.fx.append((0, slot0, p.pick(range(FX_PRESET_COUNTS[slot0])),
                 round(p.u(0.5, 0.8), 3) if slot0 in (1, 9) else 0.5))
    space_slots(p, round(p.u(0.2, 0.3), 3), room=p.pick([0, 4]), send=p.pick([0, 4, 2]),
                delay=p.pick([2, 4]) if p.rng.random() < 0.5 else None, delay_mix=0.2)
    p.fx.append((4, p.pick([5, 6]), p.pick([0, 1, 2]), 0.4))
    # The feedback of the flanger or phaser on bus B lifts its resonances; bus B is trimmed to match.
    p.set("busB_lvl", -1.5)
    p.fx.sort()
    fnames = {0: "pasa bajos", 1: "pasa bajos suave", 3: "banda", 5: "peine", 6: "formante"}
    noises = ["ruido blanco", "ruido rosa", "vinilo"]
    feats = ["Textura de granos de %s" % GRAIN_WORDS[p.get("g_src")] if grains else "Textura de onda plegada",
             noises[p.get("c_ntype")], "filtro %s" % fnames[ftype]]
    return " · ".join(feats)


def design_arp(p):
    p.set("mode", 0)
    p.set("voices", p.pick([8, 10]))
    p.set("fx", p.u(0.12, 0.3))
    p.set("fy", p.u(0.6, 0.8))
    layers(p, 1, 1 if p.rng.random() < 0.3 else 0, 1)
    tab = table(p, [1, 4, 0, 5, 6])
    p.set("w_tab", tab)
    p.set("w_pos", p.u(0.2, 0.7))
    p.set("w_uni", p.pick([2, 3, 4]))
    p.set("w_det", p.u(0.06, 0.14))
    p.set("w_fm", 0.03 + 0.15 * p.tr("fm"))
    p.set("w_wide", p.u(0.55, 0.8))
    p.set("w_vol", 1.0)
    p.set("c_shape", p.u(0.2, 0.7))
    p.set("c_sub", p.u(0.1, 0.3))
    p.set("c_noise", 0)
    if p.get("g_on"):
        grain(p, p.pick([1, 2]), p.u(30, 60), p.u(30, 50), 0.2)
    filter_block(p, p.pick([0, 1]), cut(p, 1300, 0.2), p.u(0.35, 0.55), p.u(0.2, 0.35), 0.4)
    decay = p.u(0.15, 0.35) + 0.15 * p.tr("soft")
    envelope(p, 1, 0.001, decay, p.u(0.05, 0.25), p.u(0.15, 0.3))
    envelope(p, 2, 0.001, decay * 0.7, 0, 0.15)
    lfo(p, 1, p.pick([1, 2, 8]), p.pick([0, 1]), 0.5)
    p.set("velamp", 0.6)
    p.set("send_amt", p.u(0.18, 0.28))
    p.set("seq_on", 1)
    p.set("seq_mode", 0)
    p.set("seq_rate", p.pick([1, 3, 3, 2, 4]))
    p.set("seq_swing", p.u(0.0, 0.3) if not p.tr("rhythm") else p.u(0.3, 0.5))
    p.set("seq_dur", p.u(0.35, 0.7))
    p.set("seq_human", p.u(0.1, 0.3))
    p.set("seq_accent", p.u(0.3, 0.7))
    modes = {"Ascensor": 0, "Escalera": 0, "Cascada": 1, "Columpio": 2, "Espiral": 2, "Hélice": 3, "Molino": 4,
             "Reloj": 4, "Tren": 0, "Ciclo": 2}
    arp = modes.get(p.name.split()[0], 0)
    p.set("arp_mode", arp)
    p.set("arp_oct", 1 + p.pick([0, 1, 1, 2]) + (1 if p.tr("big") else 0))
    p.route(7, "f1_cut", p.u(0.35, 0.5))
    p.route(9, "f1_cut", p.u(0.1, 0.2))
    p.route(1, "f1_cut", p.u(0.1, 0.15))
    if p.tr("move") or p.tr("liquid"):
        randoms(p, 3, 4, p.u(0.2, 0.5))
        p.route(17, "w_pos", p.u(0.1, 0.2))
    if p.tr("drive"):
        p.fx.append((0, 1, p.pick([0, 2]), round(p.u(0.6, 1.0), 3)))
    elif p.tr("rhythm"):
        p.fx.append((0, 10, 1, 1))
    space_slots(p, round(p.u(0.12, 0.2), 3), room=p.pick([1, 3]), send=3, delay=p.pick([0, 1]),
                delay_mix=round(p.u(0.22, 0.32), 3))
    if p.rng.random() < 0.4:
        p.fx.append((4, 4, 2, 0.25))
    p.fx.sort()
    arp_words = ["hacia arriba", "hacia abajo", "arriba y abajo", "al azar", "como tocas"]
    rates = ["negras", "corcheas", "tresillos", "semicorcheas", "seisillos", "fusas"]
    feats = ["Arpegio %s en %s" % (arp_words[arp], rates[p.get("seq_rate")]),
             "%d octava%s" % (p.get("arp_oct"), "" if p.get("arp_oct") == 1 else "s"), TABLE_WORDS[tab]]
    return " · ".join(feats)


def design_seq(p, pattern):
    mono = p.name in SEQ_MONO
    p.set("mode", 1 if mono else 0)
    if mono:
        # A short slur (2 to 8 ms): every step of a mono line glides from the one before, so a longer glide
        # would smear the steps off the scale at sixteenths.
        p.set("glide", p.u(0.01, 0.04) * 0.2)
        # The sequenced bass sits an octave below the keys held, the plucks where they are played.
        p.set("oct", -1)
    else:
        p.set("voices", p.pick([8, 10]))
    p.set("fx", p.u(0.12, 0.3))
    p.set("fy", p.u(0.5, 0.75))
    layers(p, 1, 1 if p.rng.random() < 0.25 else 0, 1)
    tab = table(p, [1, 4, 5, 3])
    if mono and tab in (3, 5):
        # The metal and digital tables keep their upper partials on every frame: a bass takes the analogue one.
        tab = 1
    p.set("w_tab", tab)
    # The bass on the darker frames of its table, the pluck on the brighter ones.
    p.set("w_pos", p.u(0.2, 0.7) + (-0.15 if mono else 0.25))
    p.set("w_uni", p.pick([1, 2, 3]))
    p.set("w_det", p.u(0.05, 0.12))
    p.set("w_wide", p.u(0.4, 0.75) if not mono else p.u(0.2, 0.4))
    p.set("w_vol", 1.0)
    p.set("c_shape", p.u(0.1, 0.7))
    p.set("c_sub", p.u(0.2, 0.5) if mono else p.u(0.1, 0.25))
    p.set("c_noise", 0)
    if p.get("g_on"):
        grain(p, p.pick([1, 2, 4]), p.u(30, 70), p.u(25, 45), 0.25)
    filter_block(p, p.pick([0, 1]), cut(p, 450 if mono else 1400, 0.2), p.u(0.4, 0.6), p.u(0.25, 0.4), 0.4)
    decay = p.u(0.15, 0.35)
    envelope(p, 1, 0.001, decay, p.u(0.02, 0.2), p.u(0.15, 0.3))
    envelope(p, 2, 0.001, decay * 0.8, 0, 0.15)
    p.set("velamp", 0.65)
    p.set("send_amt", p.u(0.12, 0.22))
    generative = p.name in SEQ_GENERATIVE
    p.set("seq_on", 1)
    p.set("seq_mode", 2 if generative else 1)
    p.set("seq_rate", p.pick([3, 3, 1, 4]))
    p.set("seq_scale", p.pick([1, 3, 4, 5, 2, 7]))
    p.set("seq_swing", p.u(0.1, 0.35))
    p.set("seq_dur", p.u(0.4, 0.7))
    p.set("seq_human", p.u(0.15, 0.3))
    p.set("seq_accent", p.u(0.4, 0.65))
    p.set("seq_evolve", p.u(0.4, 0.7) if generative else p.u(0.0, 0.2))
    p.pattern = str(pattern)
    # The bass's filter envelope and velocity open it by less: a thud, where the pluck snaps.
    p.route(7, "f1_cut", p.u(0.4, 0.55) * (0.6 if mono else 1))
    p.route(1, "f1_cut", p.u(0.12, 0.18) * (0.4 if mono else 1))
    if p.tr("move") or p.tr("rhythm"):
        lfo(p, 1, p.pick([1, 2]), 1, 0.5)
        p.route(9, "w_pos", p.u(0.12, 0.2))
    if p.tr("drive"):
        p.fx.append((0, 1, p.pick([0, 2]), round(p.u(0.6, 1.0), 3)))
    elif p.tr("lofi") or p.tr("tape"):
        p.fx.append((0, 9, 1, 0.5))
    space_slots(p, round(p.u(0.12, 0.2), 3), room=p.pick([0, 1]), send=3,
                delay=2 if p.tr("tape") else p.pick([0, 1, 2]), delay_mix=round(p.u(0.18, 0.26), 3))
    p.fx.sort()
    scales = ["mayor", "menor", "menor armónica", "dórica", "frigia", "pentatónica menor", "pentatónica mayor",
              "blues", "cromática"]
    what = "Bajo secuenciado" if mono else "Pluck secuenciado"
    feats = [what, "escala %s" % scales[p.get("seq_scale")],
             "patrón que evoluciona" if generative else "patrón de 16 pasos"]
    return " · ".join(feats)


def design_fx(p):
    n = p.name
    p.set("mode", 0)
    p.set("voices", p.pick([4, 6, 8]))
    wave = n not in WAVE_OFF_ELSEWHERE
    grains = p.tr("air") or p.tr("noise") or p.rng.random() < 0.5
    p.set("fx", p.u(0.35, 0.6) if grains else p.u(0.05, 0.2))
    p.set("fy", p.u(0.55, 0.85))
    layers(p, 1 if wave else 0, 1 if grains else 0, 1)
    tab = table(p, [4, 3, 5, 0])
    p.set("w_tab", tab)
    p.set("w_pos", p.u(0.2, 0.8))
    p.set("w_uni", p.pick([2, 4, 6]))
    p.set("w_det", p.u(0.15, 0.35))
    p.set("w_fm", p.u(0.1, 0.4))
    p.set("w_wide", 1)
    p.set("c_shape", p.u(0.3, 0.8))
    p.set("c_sub", p.u(0.0, 0.3))
    p.set("c_noise", p.u(0.3, 0.6) if (p.tr("noise") or "Explosión" in n or "Impacto" in n) else p.u(0.0, 0.1))
    p.set("c_ntype", 0 if "Explosión" in n or "Impacto" in n else 1)
    if grains:
        grain(p, 3 if p.tr("air") or p.tr("noise") else p.pick([0, 1, 4]), p.u(60, 250), p.u(20, 60),
              p.u(0.5, 1.0), shape=p.u(0.2, 0.6), scan=p.u(0.1, 0.4))
        p.set("g_wide", 1)
    p.set("velamp", 0.3)
    p.set("send_amt", p.u(0.35, 0.5))
    # Each FX has one gesture: a rise, a fall, a hit, a siren or a drifting cloud.
    if "Despegue" in n or "Portal" in n or "Turbina" in n:
        gesture = "rise"
    elif "Caída" in n or "Agujero" in n:
        gesture = "fall"
    elif "Explosión" in n or "Impacto" in n:
        gesture = "hit"
    elif "Sirena" in n or "Radar" in n or "Señal" in n:
        gesture = "siren"
    else:
        gesture = "cloud"
    ftype = 5 if "Turbina" in n else (3 if p.tr("noise") or p.tr("air") else p.pick([0, 1]))
    filter_block(p, ftype, cut(p, 1600 if gesture != "hit" else 3000, 0.2), p.u(0.3, 0.55), 0.2, 0.3)
    if gesture == "hit":
        envelope(p, 1, 0.001, p.u(1.5, 3.0), 0.0, p.u(1.5, 2.5))
        envelope(p, 2, 0.001, p.u(0.6, 1.2), 0, 1.0)
        envelope(p, 3, 0.001, p.u(0.3, 0.8), 0, 0.5)
        p.set("e3_c", -0.5)
        p.route(7, "f1_cut", p.u(0.4, 0.55))
        p.route(8, "w_tune", -0.3)
    elif gesture in ("rise", "fall"):
        if gesture == "rise":
            # The body oscillator has no pitch route: left on, it holds the key's pitch under the rising wave
            # and grains, and the ear follows the steady partials.
            p.set("c_on", 0)
        envelope(p, 1, p.u(0.5, 1.5), 2.0, 1.0, p.u(1.5, 3.0))
        envelope(p, 3, p.u(3.0, 6.0), 1.0, 1.0, 2.0)
        p.set("e3_c", p.u(0.3, 0.7) if gesture == "rise" else p.u(-0.7, -0.3))
        p.route(8, "w_tune", p.u(0.3, 0.5) if gesture == "rise" else -0.3)
        p.route(8, "f1_cut", p.u(0.3, 0.45) if gesture == "rise" else -0.25)
        if grains:
            p.route(8, "g_pitch", 0.25 if gesture == "rise" else -0.25)
    elif gesture == "siren":
        envelope(p, 1, 0.01, 1.0, 1.0, p.u(0.5, 1.0))
        lfo(p, 1, p.pick([3, 4, 2]), p.pick([1, 3, 0]), 2)
        p.route(9, "w_tune", p.u(0.08, 0.2))
        p.route(9, "f1_cut", p.u(0.1, 0.2))
    else:
        envelope(p, 1, p.u(1.0, 3.0), 2.0, 0.9, p.u(2.5, 5.0))
        randoms(p, 1, 0, p.u(0.5, 0.9))
        randoms(p, 2, p.pick([1, 2]), p.u(0.3, 0.8))
        p.route(15, "f1_cut", p.u(0.15, 0.3))
        p.route(16, "w_fold", p.u(0.15, 0.3))
        p.route(10, "w_fm", p.u(0.1, 0.25))
        lfo(p, 2, 0, 5, p.u(0.2, 1.0))
    if p.tr("move"):
        randoms(p, 3, p.pick([4, 5]), 0.2)
        p.route(17, "w_pos", p.u(0.15, 0.3))
    slot0 = 9 if p.tr("lofi") else p.pick([5, 6, 10, 1])
    p.fx.append((0, slot0, p.pick(range(FX_PRESET_COUNTS[slot0])),
                 round(p.u(0.5, 0.9), 3) if slot0 in (1, 9) else 0.5))
    space_slots(p, round(p.u(0.3, 0.45), 3), room=2, send=p.pick([2, 4]), delay=4,
                delay_mix=round(p.u(0.2, 0.3), 3))
    p.fx.append((4, p.pick([5, 6]), p.pick([0, 1]), 0.4))
    p.fx.sort()
    gw = {"rise": "Subida de tono con ENV 3", "fall": "Caída de tono con ENV 3", "hit": "Golpe de ruido",
          "siren": "Sirena de LFO", "cloud": "Nube que cambia sola"}[gesture]
    feats = [gw, "%s" % ("granos de " + GRAIN_WORDS[p.get("g_src")] if grains else TABLE_WORDS[tab]),
             "catedral y eco"]
    return " · ".join(feats)


# ----------------------------------------------------------------------------------------------------------------------
# Presets that the archetypes made too close to a neighbour, or whose sound their words did not match: each one
# gets its own source, filter character, envelope or effect here, after its category's design.

def fx_slot(p, slot, kind, preset, mix):
    """Puts one effect in `slot`, replacing what the design put there."""
    p.fx = sorted([f for f in p.fx if f[0] != slot] + [(slot, kind, preset, mix)])


def replace_route(p, source, dest, amount, old=None):
    """Sets the amount of the route source -> dest (or replaces the route `old`), adding it first if missing."""
    key = old or (source, dest)
    for k, r in enumerate(p.routes):
        if (r[0], r[1]) == key:
            p.routes[k] = (source, dest, amount)
            return
    p.routes.insert(0, (source, dest, amount))


def drop_route(p, source, dest):
    p.routes = [r for r in p.routes if (r[0], r[1]) != (source, dest)]


# Wave positions where each table is at its brightest: the analogue table's saw, the soft and crystal tables'
# last frames (their partials fall off slowest there), the pulse at its narrowest.
BRIGHT_POSITION = {0: 0.9, 1: 0.7, 4: 0.8, 6: 0.95}


def brighten(p, octaves, sub=0.05):
    """Opens the filter by `octaves`, moves the wave to its table's bright frames and thins the sub, whose low
    power otherwise holds the spectrum down."""
    p.set("f1_cut", round(p.get("f1_cut") * 2.0 ** octaves))
    if p.get("w_tab") in BRIGHT_POSITION:
        p.set("w_pos", BRIGHT_POSITION[p.get("w_tab")])
    p.set("c_sub", sub)


def refine_sub(p):
    n = p.name
    if n == "Fondo Ardiente":
        # The body's saw through tape-hard saturation: a sub with a burning edge of harmonics.
        p.set("c_shape", 0.1)
        p.set("c_sub", 0.6)
        p.set("c_lp", 1600)
        p.set("f1_cut", 520)
        p.set("f1_drive", 0.75)
        fx_slot(p, 0, 1, 2, 0.7)
        p.description = "Sub mono · triángulo y sierra al rojo · compresión"
    elif n == "Gravedad Encendida":
        # A struck sub: the level falls to a lower sustain and a filter envelope snaps each attack.
        p.set("c_shape", 0.6)
        p.set("e1_d", 0.35)
        p.set("e1_s", 0.55)
        p.set("e2_d", 0.09)
        p.set("e2_s", 0)
        replace_route(p, 7, "f1_cut", 0.45)
        p.description = "Sub mono · triángulo con golpe de filtro · compresión"
    elif n == "Sombra Ardiente":
        # A square sub oscillator: hollow odd harmonics under the closed filter.
        p.set("c_subshape", 2)
        p.set("f1_cut", 260)
        # ... that breathes: a slow free LFO on the filter and a softer attack.
        p.set("e1_a", 0.04)
        lfo(p, 1, 0, 0, 0.25)
        replace_route(p, 9, "f1_cut", 0.12)
        p.description = "Sub legato · cuadrado hueco que respira · compresión"
    elif n == "Corazón Hipnótico":
        # A heartbeat: a sine LFO on the tempo opens and shuts the filter over a square body (a square or
        # triangle LFO's corners would thump under the note).
        p.set("l1_shape", 0)
        p.set("c_shape", 0.9)
        p.set("c_lp", 1400)
        replace_route(p, 9, "f1_cut", 0.2)
        p.description = "Sub legato · seno puro · filtro que late a tempo"
    elif n == "Cueva Viva":
        # No tempo LFO: a slow random drift of the body's shape and the filter.
        for key in ("l1_sync", "l1_shape", "l1_rate"):
            p.params.pop(key, None)
        drop_route(p, 9, "f1_cut")
        randoms(p, 1, 0, 0.9)
        p.set("c_shape", 0.5)
        replace_route(p, 15, "c_shape", 0.4)
        replace_route(p, 15, "f1_cut", 0.15)
        p.description = "Sub legato · seno puro · tono que vaga al azar"
    elif n == "Fondo Neón":
        # The pulse on top is heard: a narrow pulse with more of the mix and the filter higher.
        p.set("fx", 0.1)
        p.set("w_pos", BRIGHT_POSITION[4])
        p.set("f1_cut", 1000)
    elif n == "Pulso Helado":
        # Cold and glassy: a square body open to its upper partials and the bright EQ over them. (No fast
        # modulation: on a low note its sidebands would fall under 30 Hz.)
        p.set("c_shape", 0.9)
        p.set("c_lp", 2500)
        p.set("f1_cut", 900)
        fx_slot(p, 4, 7, 1, 1)
        p.description = "Sub mono · seno puro · cuerpo cuadrado con brillo helado"
    elif n == "Sótano Violeta":
        # A triangle sub with the body's square let through above it, where the other soft subs are pure sines.
        p.set("c_subshape", 1)
        p.set("c_shape", 0.6)
        p.set("f1_cut", 420)
        p.set("f1_res", 0.35)
        p.description = "Sub legato · triángulo con cuerpo · dos octavas abajo"
    elif n == "Sombra Líquida":
        # Liquid: a resonant filter wavers slowly over a body with partials to catch.
        p.set("c_shape", 0.5)
        p.set("f1_res", 0.55)
        lfo(p, 1, 0, 1, 0.5)
        replace_route(p, 9, "f1_cut", 0.15)
        p.description = "Sub legato · seno puro · filtro líquido que ondula"


def refine_bass(p):
    n = p.name
    if n == "Volcán Lunar":
        # A resonant sweep on every note through folding saturation, where its neighbours are driven flat.
        p.set("f1_cut", 260)
        p.set("f1_res", 0.66)
        p.set("e2_d", 0.5)
        p.set("e2_s", 0)
        replace_route(p, 7, "f1_cut", 0.5)
        fx_slot(p, 0, 1, 3, 0.6)
        p.description = "Bajo legato de sierra · sub seno · barrido resonante"
    elif n == "Motor Salvaje":
        # The tempo LFO is the engine's beat: square and deep, from a base that keeps the filter above the notes
        # (shut to 20 Hz on every low half-beat, the square gated the riff into a pumping under 22 Hz).
        p.set("l1_shape", 3)
        p.set("f1_cut", 900)
        replace_route(p, 9, "f1_cut", 0.25)
    elif n == "Pulmón Torcido":
        # The fold is heard: a deeper fold envelope on a louder wave layer.
        p.set("w_fold", 0.35)
        p.set("fx", 0.15)
        replace_route(p, 8, "w_fold", 0.5)
    elif n in ("Martillo Brillante", "Tanque Afilado"):
        # Bright basses: the saw frames of the table, the filter open on them, the sub lower.
        brighten(p, 1.0, sub=0.5)
        p.set("f1_key", 0.35)


def refine_lead(p):
    if p.name == "Flecha Brillante":
        brighten(p, 1.2)
        p.set("f1_key", 0.5)
    elif p.name == "Rayo Torcido":
        # A zapping lead: a narrow pulse through a resonant high-pass that thins out the fundamental, FM that the
        # filter envelope's attack throws up, and a jet flanger.
        p.set("w_fm", 0.3)
        p.set("f1_type", 2)
        p.set("f1_cut", 500)
        p.set("f1_res", 0.6)
        replace_route(p, 7, "w_fm", 0.4, old=(1, "f1_cut"))
        fx_slot(p, 4, 5, 0, 0.4)
        p.set("w_pos", BRIGHT_POSITION[4])
        p.description = "Lead de pulso mono · pasa altos fino · FM que chispea"


def refine_pluck(p):
    n = p.name
    # A bright string is a saw, a bright pebble metal: the soft table has too few partials to shine.
    table_for = {"Cuerda Brillante": 1, "Guijarro Brillante": 3}
    if n in table_for:
        p.description = p.description.replace(TABLE_WORDS[p.get("w_tab")], TABLE_WORDS[table_for[n]], 1)
        p.set("w_tab", table_for[n])
    if n in ("Cuerda Brillante", "Guijarro Brillante", "Lluvia Brillante"):
        brighten(p, 1.5)
        p.set("f1_key", 0.6)
    if n == "Lluvia Brillante":
        # Rain: the quarter-note rain delay, where its neighbours ping-pong.
        fx_slot(p, 3, 3, 4, 0.25)
        p.description = "Pluck de sierra · caída de 230 ms · delay en lluvia"


def refine_keys(p):
    n = p.name
    if n == "Atelier Brillante":
        # Bright: the soft table's richest frames and the filter opened over them.
        brighten(p, 1.0, sub=p.get("c_sub"))
    elif n == "Atelier Torcido":
        # A barking electric piano: folded tines through a warm tube, a fast phaser.
        p.set("w_fold", 0.25)
        fx_slot(p, 0, 1, 0, 0.8)
        fx_slot(p, 4, 6, 2, 0.35)
        p.description = "Piano eléctrico de FM · pliegue que ladra · phaser rápido"
    elif n == "Café Secreto":
        # Dark and warm: little FM, a low filter, a chorus instead of the phaser.
        p.set("w_fm", 0.08)
        p.set("f1_cut", 420)
        p.set("f1_key", 0.3)
        replace_route(p, 1, "w_fm", 0.05)
        replace_route(p, 7, "w_fm", 0.05)
        fx_slot(p, 4, 4, 0, 0.35)
        p.description = "Piano eléctrico apagado · cálido · chorus"
    elif n == "Lámpara Secreta":
        # A muted tine behind a slow twelve-stage phaser and a dotted echo. One oscillator: detuned unison under
        # this much FM beats into a subsonic rumble.
        p.set("w_uni", 1)
        p.set("f1_cut", 480)
        p.set("f1_key", 0.25)
        p.set("w_pos", 0.1)
        # A short tine whose echo repeats it under the held chord: the note itself falls further, so the whole
        # still dies away.
        p.set("e1_d", 1.4)
        p.set("e1_s", 0.015)
        fx_slot(p, 3, 3, 1, 0.2)
        fx_slot(p, 4, 6, 1, 0.45)
        p.description = "Piano eléctrico de FM velado · phaser lento · eco"
    elif n == "Lámpara Cósmica":
        # Bright bell tines spread by the wide ensemble and a ping-pong echo.
        p.set("w_fm", 0.35)
        p.set("w_pos", BRIGHT_POSITION[0])
        p.set("f1_cut", 2400)
        fx_slot(p, 3, 3, 0, 0.22)
        fx_slot(p, 4, 4, 1, 0.45)
        p.description = "Piano eléctrico de FM · campana brillante · ensemble ancho"
    elif n == "Madera Antigua":
        # A wooden mallet: hollow square body, short and dry.
        p.set("w_tab", 6)
        p.set("c_shape", 0.8)
        p.set("e1_d", 0.9)
        p.set("e1_s", 0)
        p.set("e2_d", 0.2)
        p.description = "Teclado de onda suave · mazo de madera · polvo de vinilo"
    elif n == "Vitrola Magnética":
        # Tape: a slow random wow of the pitch and a tape echo.
        randoms(p, 2, 0, 0.9)
        replace_route(p, 16, "w_tune", 0.003)
        fx_slot(p, 3, 3, 2, 0.22)
        p.description = "Teclado de onda suave · martillo · vinilo y cinta que ondula"
    elif n == "Vitrola Viva":
        # Alive: the wave position wanders over the brighter frames, a phaser turns, and warm tape saturation
        # stands in for the narrow radio band of its neighbours.
        randoms(p, 3, 4, 0.4)
        p.set("w_pos", 0.7)
        replace_route(p, 17, "w_pos", 0.3)
        fx_slot(p, 0, 1, 1, 0.6)
        fx_slot(p, 4, 6, 0, 0.4)
        p.description = "Teclado de cristal · martillo · vinilo · phaser vivo"


def refine_atmos(p):
    if p.name == "Catedral Oscura":
        # Dark: the vowel's upper formants shut away behind the steeper filter.
        p.set("f1_type", 0)
        p.set("f1_cut", round(p.get("f1_cut") * 0.6))
    elif p.name == "Tormenta Afilada":
        # A whistling storm: the filter on the edge of ringing, and the band filter pulsing on the tempo beside
        # the dry air.
        p.set("f1_res", 0.75)
        fx_slot(p, 0, 10, 3, 0.6)
        p.description = "Atmósfera de granos de aire · banda afilada que silba"
    elif p.name == "Tormenta Violeta":
        # A vowel storm: the vocal wave up front through a slow phaser.
        p.set("f1_cut", 2400)
        fx_slot(p, 0, 6, 1, 0.6)
        p.description = "Atmósfera de granos de aire · onda vocal · phaser lento"


def refine_texture(p):
    if p.get("c_ntype") == 0:
        # A white-noise texture is heard as noise: the body's noise at full level, the tonal layers pulled back
        # (the wave less where it is the only one), and a low-pass opened far enough to let the noise's upper
        # octaves through. Band, comb and formant filters keep their centres: they are the texture's colour.
        p.set("c_noise", 1)
        p.set("c_vol", 1)
        p.set("w_vol", 0.35 if p.get("g_on") else 0.6)
        if p.get("f1_type") in (0, 1):
            p.set("f1_cut", round(p.get("f1_cut") * 3))
    # The phaser's feedback lifts the lowest lobe of its comb, 0 Hz included, as a whole: the vinyl's crackle is
    # thinner under it, and the white-noise fibre takes the slow twelve-stage phaser, whose first notch sits lower.
    if p.name in ("Ceniza Dorada", "Óxido Cristalino"):
        p.set("c_noise", 0.25)
    elif p.name == "Fibra Celeste":
        fx_slot(p, 0, 6, 1, 0.5)


def refine_fx(p):
    # A flanger's or phaser's feedback lifts the lowest lobe of its comb, 0 Hz included, as a whole, so whatever a
    # gesture plays under 22 Hz comes out louder: FM against detuned unison (a sideband at each oscillator's detune
    # offset, a few hertz) or pink noise. These gestures play less of it, or take the softer flanger or the slow
    # twelve-stage phaser, whose first notch sits lower.
    n = p.name
    if n == "Agujero Oscuro":
        p.set("w_fm", 0.2)
        p.set("c_noise", 0)
        fx_slot(p, 4, 5, 1, 0.4)
    elif n == "Turbina Púrpura":
        p.set("w_fm", 0.1)
        p.set("w_det", 0.15)
    elif n == "Despegue Vivo":
        p.set("w_fm", 0.2)
        p.set("w_det", 0.2)
    elif n == "Impacto Solar":
        p.set("w_det", 0.1)
        fx_slot(p, 4, 5, 0, 0.25)
    elif n == "Sirena Oscura":
        p.set("c_noise", 0)
    elif n == "Portal Profundo":
        fx_slot(p, 4, 6, 1, 0.4)


def refine_arp(p):
    if p.name == "Ascensor Hipnótico":
        # Glass: the crystal table's bright frames, the band filter pulsing on the tempo instead of a low-pass
        # that closed the top.
        fx_slot(p, 0, 10, 3, 0.5)
        brighten(p, 1.0)


REFINERS = {"SUB": refine_sub, "BAJO": refine_bass, "LEAD": refine_lead, "PLUCK": refine_pluck,
            "KEYS": refine_keys, "ATMÓSFERA": refine_atmos, "TEXTURA": refine_texture, "ARPEGIO": refine_arp,
            "FX": refine_fx}


DESIGNERS = {"LEAD": design_lead, "BAJO": design_bass, "SUB": design_sub, "PAD": design_pad,
             "PLUCK": design_pluck, "KEYS": design_keys, "CAMPANAS": design_bell, "ATMÓSFERA": design_atmos,
             "TEXTURA": design_texture, "ARPEGIO": design_arp, "FX": design_fx}


# ----------------------------------------------------------------------------------------------------------------------
# Level model: a rough steady-state output level of a middle note at velocity 0.8, used only to set "vol" so
# the bank plays at one loudness. It follows the voice's gain structure (fusion pad weights, layer levels, the
# filter's share of a saw spectrum, drive, envelope sustain) and ignores the effects except for bus gains.

def saw_share(ratio, order):
    """Fraction of a saw's power below a low-pass at `ratio` times the fundamental."""
    total = 0.0
    kept = 0.0
    for n in range(1, 200):
        power = 1.0 / (n * n)
        total += power
        kept += power / (1.0 + (n / max(ratio, 1e-3)) ** (2 * order))
    return kept / total


# RMS of the built wavetables (a mid band-limit level) at morph frames 0, 8, 16, 24 and 31, and of the five
# generated grain sources: measured once from the table and source builders.
TABLE_RMS = [[0.679, 0.642, 0.622, 0.488, 0.259], [0.636, 0.542, 0.643, 0.502, 0.762],
             [0.394, 0.332, 0.376, 0.311, 0.335], [0.320, 0.231, 0.182, 0.185, 0.186],
             [0.188, 0.187, 0.173, 0.149, 0.101], [0.286, 0.275, 0.290, 0.222, 0.333],
             [0.630, 0.575, 0.550, 0.537, 0.529], [0.516, 0.495, 0.489, 0.425, 0.375]]
GRAIN_RMS = [0.254, 0.290, 0.162, 0.185, 0.214]


def table_rms(kind, position):
    frames = [0, 8, 16, 24, 31]
    frame = position * 31
    for k in range(4):
        if frame <= frames[k + 1]:
            u = (frame - frames[k]) / (frames[k + 1] - frames[k])
            return TABLE_RMS[kind][k] + (TABLE_RMS[kind][k + 1] - TABLE_RMS[kind][k]) * u
    return TABLE_RMS[kind][4]


def level_estimate(values, category):
    v = dict(DEFAULTS)
    v.update(values)
    note = 48 if category in ("BAJO", "SUB") else 60
    note += 12 * v["oct"]
    f0 = 440.0 * 2 ** ((note - 69) / 12.0)
    x, y = v["fx"], v["fy"]
    ww, gw, bw = max(0, 0.5 - x + 0.5 * y), max(0, x + 0.5 * y - 0.5), max(0, 1 - y)
    s = max(ww + gw + bw, 1e-4)
    wave = table_rms(int(v["w_tab"]), v["w_pos"]) * v["w_vol"] * math.sqrt(ww / s) if v["w_on"] else 0
    # Overlapping grains add up in power: 0.9 grain gain times a Hann window's RMS (0.61) times the source's RMS.
    grain = 0.55 * GRAIN_RMS[int(v["g_src"])] * 0.75 * math.sqrt(gw / s) if v["g_on"] else 0
    sub_rms = {0: 0.707, 1: 0.577, 2: 0.8}[v["c_subshape"]]
    body_osc = 0.45 * (0.577 + 0.42 * v["c_shape"])
    body_osc *= math.sqrt(saw_share(v["c_lp"] / (f0 * 2 ** (v["c_tune"] / 12)), 1))
    body = math.sqrt(body_osc ** 2 + (v["c_sub"] * 0.8 * sub_rms) ** 2 + (v["c_noise"] * 0.6 * 0.3) ** 2)
    body *= v["c_vol"] * math.sqrt(bw / s) if v["c_on"] else 0
    cutoff = v["f1_cut"] * 2 ** ((note - 60) * v["f1_key"] / 12.0)
    ftype = v["f1_type"]
    if ftype in (0, 1):
        share = saw_share(cutoff / f0, 2 if ftype == 0 else 1) * (1 + 0.5 * v["f1_res"])
    elif ftype == 2:
        share = 1 - saw_share(cutoff / f0, 1) + 0.1
    elif ftype == 3:
        share = 0.25
    elif ftype == 4:
        share = 0.9
    elif ftype == 5:
        share = 0.7
    else:
        share = 0.3
    sub_share = 1.0 if ftype in (0, 1) and cutoff > 1.5 * f0 / 2 ** (1 + v["c_suboct"]) else share
    power = (wave ** 2 + grain ** 2 + body_osc ** 2 * 0) * share
    power += (body ** 2) * (share if v["c_sub"] < 0.5 else 0.5 * (share + sub_share))
    amp = math.sqrt(power)
    d = v["f1_drive"]
    if d > 0.001:
        k = 6 * d + 1
        peak = max(amp * 1.4, 1e-4)
        amp *= math.tanh(k * peak) / math.tanh(k) * (1 + 0.5 * d) / peak
    vel = 0.8 * v["velamp"] + 1 - v["velamp"]
    env = max(v["e1_s"], 0.55)
    out = amp * 0.3 * vel * env
    return out * 10 ** (v["busA_lvl"] / 20.0) * 10 ** (v["busB_lvl"] / 20.0)


def parse_params(text):
    values = {}
    for piece in text.split(","):
        if "=" in piece:
            key, value = piece.split("=", 1)
            values[key.strip()] = float(value)
    return values


# Parameters a crowded record gives up first (they then keep their defaults), so no record holds more than 48.
OPTIONAL = ["seq_human", "e2_r", "w_det", "c_sub", "velamp", "w_fm"]


def trim(p):
    for key in OPTIONAL:
        if len(p.params) <= 48:
            break
        p.params.pop(key, None)


def apply_gain(p, needed):
    """Sets "vol", "busA_lvl" and "busB_lvl" for an overall gain of `needed` dB. Cuts go to the output volume;
    boosts beyond it go to the two bus gains (bus B follows bus A in the serial rack), 6 dB each at most, and the
    rack's limiter still guards the output. A bus B trim the design set stays part of the sum."""
    trim_b = p.params.get("busB_lvl", 0)
    p.params.pop("busA_lvl", None)
    p.params.pop("busB_lvl", None)
    rest = needed - trim_b
    if rest <= 0:
        p.set("vol", round(max(10 ** (rest / 20.0), 0.05), 3))
    else:
        p.params["vol"] = 1
        p.set("busA_lvl", round(min(6.0, rest), 2))
    boost_b = max(0.0, rest - 6.0)
    if trim_b or boost_b:
        p.set("busB_lvl", round(min(6.0, trim_b + boost_b), 2))


def level_match(p, target, trim_db):
    """Model-based gain for the preset, corrected by `trim_db`, the difference between the model and the
    loudness measured by rendering the preset (level_trims.txt)."""
    values = dict(p.params)
    values["vol"] = 1.0
    values.pop("busA_lvl", None)
    est = level_estimate(values, p.category)
    apply_gain(p, 20 * math.log10(target / max(est, 1e-6)) + trim_db)


TRIMS_FILE = os.path.join(HERE, "level_trims.txt")


def read_table(path):
    """name -> value from lines "name|value" or "name|category|value" ("#" starts a comment line)."""
    table = {}
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                if "|" in line and not line.startswith("#"):
                    fields = line.rstrip("\n").split("|")
                    table[fields[0]] = float(fields[-1])
    return table


# Level of a category against the bank's anchor, in dB. Plucks sit a little lower: integrated loudness gates away
# all but their short bursts, and the quietest of them reach the anchor only with more gain than the buses give.
CATEGORY_LEVEL = {"PLUCK": -2.0}


def read_level_report(path):
    """(name, category, level) per line "name|category|dB" of the audition's level report."""
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("|")
            if len(fields) == 3 and not line.startswith("#"):
                rows.append((fields[0], fields[1], float(fields[2])))
    return rows


def level_targets(rows):
    """name -> the level it should measure: the mean of the three fixed records, which anchor the bank's level,
    moved by its category's CATEGORY_LEVEL."""
    fixed_names = set(text.split("|")[0] for text in FIXED.values())
    anchor = sum(level for name, _, level in rows if name in fixed_names) / len(fixed_names)
    return {name: anchor + CATEGORY_LEVEL.get(category, 0.0) for name, category, _ in rows}


def update_trims(levels_path):
    """Folds a measured level report (name|category|dB per line, written by the audition: integrated loudness,
    for SUB the loudness of the band under 120 Hz) into the trims: every designed preset moves by its distance
    from its target (level_targets)."""
    rows = read_level_report(levels_path)
    targets = level_targets(rows)
    trims = read_table(TRIMS_FILE)
    fixed_names = set(text.split("|")[0] for text in FIXED.values())
    for name, _, level in rows:
        if name not in fixed_names:
            trims[name] = round(max(-24.0, min(24.0, trims.get(name, 0.0) + targets[name] - level)), 2)
    with open(TRIMS_FILE, "w", encoding="utf-8", newline="\n") as f:
        f.write("# Level corrections in dB per preset, from rendering the bank headless (see --levels).\n")
        for category, names in BANK:
            for name in names:
                if name in trims:
                    f.write("%s|%s\n" % (name, fmt(trims[name])))


# ----------------------------------------------------------------------------------------------------------------------
# Macros: one meaning across the bank (M1 brightness, M2 movement, M3 width, M4 dirt).

def assign_macros(presets):
    designed = [p for p in presets if p.index not in FIXED]
    for p in designed:
        p.m2 = []
        p.m3 = p.category not in ("BAJO", "SUB") and p.name not in DRY_LEADS
    wave_on = [p for p in designed if p.params.get("w_on") == 1]
    for p in designed:
        if p.category == "SUB" and not p.params.get("w_on"):
            p.m2.append("c_shape")
        if p.name in BASS_BODY_MACRO:
            p.m2.append("c_shape")
        if p.category == "CAMPANAS":
            p.m2.append("w_fm")

    def grain_focus(p):
        x, y = p.params.get("fx", 0.42), p.params.get("fy", 0.7)
        return max(0, x + 0.5 * y - 0.5) * p.params.get("g_on", 0) + 0.001 * p.index / 260

    # The wave position is the movement macro wherever the wave layer leads; where the grains lead (and in the
    # bells, whose movement is FM), M2 moves the grains instead.
    fixed_wpos = 3
    candidates = [p for p in wave_on if p.category != "CAMPANAS"]
    no_wpos = len(candidates) + fixed_wpos - 204
    by_grain = sorted(candidates, key=grain_focus, reverse=True)
    grain_led = set(id(p) for p in by_grain[:no_wpos])
    for p in candidates:
        if id(p) not in grain_led:
            p.m2.insert(0, "w_pos")
    spray = [p for p in designed if id(p) in grain_led or not p.params.get("w_on") and p.category != "SUB"]
    rest = sorted((p for p in designed if p not in spray and p.params.get("g_on") == 1), key=grain_focus,
                  reverse=True)
    spray += rest[:91 - 1 - len(spray)]
    for p in spray:
        p.m2.append("g_spray")
    starts = sorted((p for p in designed if p.params.get("g_on") == 1), key=grain_focus, reverse=True)[:22]
    for p in starts:
        p.m2.append("g_start")
    for p in designed:
        assert p.m2, p.name
        order = ["w_pos", "g_spray", "g_start", "w_fm", "c_shape"]
        p.m2 = sorted(set(p.m2), key=order.index)
        dark = p.category in ("BAJO", "SUB") or p.tr("bright") < 0
        p.macro.append((21, "f1_cut", 0.25 if dark else (0.3 if p.tr("soft") else 0.35)))
        for dest in p.m2:
            p.macro.append((22, dest, 0.3 if p.tr("soft") or dark else 0.35))
        if p.m3:
            if p.params.get("w_on"):
                p.macro.append((23, "w_wide", 0.4))
            if p.params.get("g_on") or not p.params.get("w_on"):
                p.macro.append((23, "g_wide", 0.4))
        p.macro.append((24, "f1_drive", 0.5 if p.tr("drive") >= 0.5 else 0.45))
        if p.params.get("w_on"):
            p.macro.append((24, "w_fold", 0.25))
        # A record holds at most twelve routes: the sound-design routes yield to the macros.
        room = 12 - len(p.macro)
        p.routes = p.routes[:room]


# ----------------------------------------------------------------------------------------------------------------------

# LO-FI (effect kind 9) presets whose RUIDO hisses on with no note held: "Radio vieja" and "Reducción extrema".
LOFI = 9
LOFI_NOISY = {1, 2}
LOFI_QUIET = 0             # "8 bits": the same crunch without noise
NOISE_WORDS = ("vinilo", "cinta", "radio")
# Slot mix of a promised noise: the floor then lies more than 50 dB under the playing level (the audition checks).
NOISE_MIX_SCALE = 0.05


def quiet_unasked_noise(p):
    """Only a preset whose description promises noise (vinyl, tape, radio) keeps a hissing LO-FI, mixed low enough
    that the hiss stays far under the notes; the others get the same crunch without the noise."""
    promised = any(word in p.description.lower() for word in NOISE_WORDS)
    fx = []
    for slot, kind, preset, mix in p.fx:
        if kind == LOFI and preset in LOFI_NOISY:
            if promised:
                mix = round(mix * NOISE_MIX_SCALE, 3)
            else:
                preset = LOFI_QUIET
        fx.append((slot, kind, preset, mix))
    p.fx = fx


def lift_subs(presets):
    """A sub sounds nothing below the key it plays: the body oscillator rises by octaves until its sub oscillator
    (one or two octaves under it) sits on the key, so C1 plays 33 Hz, not 16 or 8 Hz that speakers cannot give."""
    for p in presets:
        if p.index in FIXED or p.category != "SUB":
            continue
        tune = p.params.get("c_tune", 0)
        lowest = tune - 12 * (int(p.params.get("c_suboct", 0)) + 1) if p.params.get("c_sub", 0) > 0 else tune
        while lowest < 0:
            tune += 12
            lowest += 12
        if tune:
            p.set("c_tune", tune)
        if p.params.get("oct", 0) < 0:
            p.set("oct", 0)


# The pattern a fresh processor starts with, which the arpeggios were designed on: the arpeggiator plays its steps'
# rests, gates, velocities and chances.
ARP_PATTERN = 0


def name_patterns(presets):
    """Every designed record whose sequencer plays names its pattern, so it never plays the steps a sequence
    loaded before it left behind (an empty field keeps the current pattern)."""
    for p in presets:
        if p.index not in FIXED and p.params.get("seq_on") == 1 and p.pattern == "":
            p.pattern = str(ARP_PATTERN)


def build():
    presets = []
    index = 0
    seq_patterns = iter([1, 2, 3, 4, 6, 1, 2, 3, 4, 6, 1, 2, 3, 4, 6, 1, 2])
    for category, names in BANK:
        for name in names:
            p = Preset(index, name, category)
            if index not in FIXED:
                if category == "SECUENCIA":
                    p.description = design_seq(p, next(seq_patterns))
                else:
                    p.description = DESIGNERS[category](p)
                if category in REFINERS:
                    REFINERS[category](p)
            presets.append(p)
            index += 1
    assign_macros(presets)
    name_patterns(presets)
    lift_subs(presets)
    target = level_estimate(parse_params(FIXED[0].split("|")[3]), "LEAD")
    trims = read_table(TRIMS_FILE)
    records = []
    descriptions = set()
    for p in presets:
        if p.index in FIXED:
            records.append(FIXED[p.index])
            continue
        level_match(p, target, trims.get(p.name, 0.0))
        trim(p)
        desc = p.description
        if len(desc) > 60:
            desc = desc[:60].rsplit(" · ", 1)[0]
        # Two presets of one category may meet the same features: the name's own word tells them apart.
        for word in (p.name.split()[-1], p.name.split()[0]):
            if desc not in descriptions:
                break
            tail = " · " + word.lower()
            base = p.description
            while len(base) + len(tail) > 60:
                base = base.rsplit(" · ", 1)[0]
            desc = base + tail
        descriptions.add(desc)
        p.description = desc
        quiet_unasked_noise(p)
        records.append(record_text(p))
    return records


# ----------------------------------------------------------------------------------------------------------------------
# Checker.

def check(records):
    errors = []

    def fail(i, msg):
        errors.append("record %d: %s" % (i, msg))

    if len(records) != 260:
        errors.append("bank has %d records" % len(records))
    expected = [(c, n) for c, names in BANK for n in names]
    cat_ranges = {}
    start = 0
    for c, count in CATEGORY_COUNTS:
        cat_ranges[c] = (start, start + count)
        start += count
    counts = {}
    used_ids = set()
    m2 = {}
    m3 = 0
    slot6 = 0
    empty_pattern = 0
    names = set()
    for i, rec in enumerate(records):
        f = rec.split("|")
        if len(f) != 7:
            fail(i, "has %d fields" % len(f))
            continue
        name, cat, desc, params, routes, fxs, pattern = f
        if i < len(expected) and (cat, name) != expected[i]:
            fail(i, "is %s/%s, expected %s/%s" % (cat, name, expected[i][0], expected[i][1]))
        lo, hi = cat_ranges.get(cat, (-1, -1))
        if not lo <= i < hi:
            fail(i, "category %s out of its index range" % cat)
        if len(name) > 18 or name in names:
            fail(i, "name too long or duplicate")
        names.add(name)
        if not desc or len(desc) > 60:
            fail(i, "description length %d" % len(desc))
        for text in (params, routes, fxs, pattern):
            if " " in text:
                fail(i, "space in fields 4 to 7")
        for num in re.findall(r"-?\d+(?:\.\d+)?", ",".join((params, routes, fxs, pattern))):
            if "." in num and len(num.split(".")[1]) > 3:
                fail(i, "number %s has more than three decimals" % num)
        # Parameters.
        pairs = [x.split("=") for x in params.split(",")]
        if len(pairs) > 48:
            fail(i, "%d parameter pairs" % len(pairs))
        values = {}
        for pair in pairs:
            if len(pair) != 2 or pair[0] not in PARAMS:
                fail(i, "bad parameter piece %r" % "=".join(pair))
                continue
            key, value = pair[0], float(pair[1])
            lo_v, hi_v, kind = PARAMS[key]
            if not lo_v <= value <= hi_v:
                fail(i, "%s=%s out of range" % (key, pair[1]))
            if kind in "scib" and value != int(value):
                fail(i, "%s=%s is not whole" % (key, pair[1]))
            if key in values:
                fail(i, "duplicate %s" % key)
            values[key] = value
            used_ids.add(key)
        for key in ("mode", "w_on", "g_on", "c_on"):
            if key not in values:
                fail(i, "does not set %s" % key)
        mode = int(values.get("mode", -1))
        counts[(cat, "mode", mode)] = counts.get((cat, "mode", mode), 0) + 1
        for key in ("w_on", "g_on", "seq_mode"):
            if key in values:
                counts[(cat, key, int(values[key]))] = counts.get((cat, key, int(values[key])), 0) + 1
        seq_keys = [k for k in values if k.startswith("seq_") or k.startswith("arp_")]
        if cat in ("ARPEGIO", "SECUENCIA"):
            if values.get("seq_on") != 1:
                fail(i, "sequencer category without seq_on=1")
            if cat == "ARPEGIO" and values.get("seq_mode") != 0:
                fail(i, "arpeggio without seq_mode=0")
            if cat == "SECUENCIA" and values.get("seq_mode") not in (1, 2):
                fail(i, "sequence without seq_mode 1 or 2")
        elif seq_keys:
            fail(i, "mentions the sequencer outside ARPEGIO/SECUENCIA")
        # Routes.
        pieces = routes.split(";")
        if not 3 <= len(pieces) <= 12:
            fail(i, "%d routes" % len(pieces))
        parsed = []
        for piece in pieces:
            parts = piece.split(":")
            if len(parts) != 3:
                fail(i, "bad route %r" % piece)
                continue
            src, dst, amt = int(parts[0]), parts[1], float(parts[2])
            if src not in MOD_SOURCES or dst not in MOD_DESTS or not -0.3 <= amt <= 0.6:
                fail(i, "route %r outside the value space" % piece)
            parsed.append((src, dst, amt))
        macro_start = next((k for k, r in enumerate(parsed) if r[0] >= 21), len(parsed))
        if any(r[0] < 21 for r in parsed[macro_start:]):
            fail(i, "macro routes are not last")
        macro = parsed[macro_start:]
        m1 = [r for r in macro if r[0] == 21]
        if len(m1) != 1 or m1[0][1] != "f1_cut" or not 0.25 <= m1[0][2] <= 0.35:
            fail(i, "M1 route")
        m2r = [r for r in macro if r[0] == 22]
        if not m2r or any(r[1] not in ("w_pos", "g_spray", "g_start", "w_fm", "c_shape") or r[2] not in (0.3, 0.35)
                          for r in m2r):
            fail(i, "M2 routes")
        for r in m2r:
            m2[r[1]] = m2.get(r[1], 0) + 1
        m3r = [r for r in macro if r[0] == 23]
        if m3r:
            m3 += 1
            if any(r[1] not in ("w_wide", "g_wide") or r[2] != 0.4 for r in m3r):
                fail(i, "M3 routes")
        m4r = [r for r in macro if r[0] == 24]
        if not any(r[1] == "f1_drive" and r[2] in (0.45, 0.5) for r in m4r) or \
                any(not (r[1] == "f1_drive" and r[2] in (0.45, 0.5) or r[1] == "w_fold" and r[2] == 0.25)
                    for r in m4r):
            fail(i, "M4 routes")
        # Effect slots.
        for piece in fxs.split(";") if fxs else []:
            parts = piece.split(":")
            if len(parts) != 4:
                fail(i, "effect piece %r has not four parts" % piece)
                continue
            slot, kind, preset, mix = int(parts[0]), int(parts[1]), int(parts[2]), float(parts[3])
            if slot not in FX_SLOTS or not 1 <= kind <= 10 or not 0 <= preset < FX_PRESET_COUNTS[kind] or \
                    not 0 <= mix <= 1:
                fail(i, "effect piece %r outside the value space" % piece)
            if slot == 6:
                slot6 += 1
                if kind != SPACE or mix != 1:
                    fail(i, "slot 6 is not reverb at mix 1")
        # Pattern: named by every record whose sequencer plays (sequences 1 to 6, arpeggios the starting one).
        plays = "seq_on=1" in params.split(",")
        if pattern == "":
            empty_pattern += 1
            if plays:
                fail(i, "sequencer on without pattern")
        elif not plays or not (1 <= int(pattern) <= 6 if cat == "SECUENCIA" else int(pattern) == ARP_PATTERN):
            fail(i, "pattern %r" % pattern)

    want = {("LEAD", "mode", 1): 20, ("LEAD", "mode", 0): 9, ("BAJO", "mode", 1): 14, ("BAJO", "mode", 2): 9,
            ("SUB", "mode", 1): 8, ("SUB", "mode", 2): 7, ("SECUENCIA", "mode", 0): 10,
            ("SECUENCIA", "mode", 1): 8, ("SECUENCIA", "seq_mode", 1): 14, ("SECUENCIA", "seq_mode", 2): 4,
            ("ARPEGIO", "seq_mode", 0): 20, ("BAJO", "g_on", 0): 23, ("SUB", "g_on", 0): 15,
            ("ATMÓSFERA", "g_on", 1): 21, ("SUB", "w_on", 0): 12, ("SUB", "w_on", 1): 3}
    for c, _ in CATEGORY_COUNTS:
        if c not in ("LEAD", "BAJO", "SUB", "SECUENCIA"):
            want[(c, "mode", 0)] = dict(CATEGORY_COUNTS)[c]
    for key, n in want.items():
        if counts.get(key, 0) != n:
            errors.append("%s %s=%d in %d records, expected %d" % (key[0], key[1], key[2], counts.get(key, 0), n))
    if used_ids != set(PARAMS):
        errors.append("parameter ids used: %d, missing %s" % (len(used_ids), sorted(set(PARAMS) - used_ids)))
    for dest, n in {"w_pos": 204, "g_spray": 91, "g_start": 22, "w_fm": 19, "c_shape": 15}.items():
        if m2.get(dest, 0) != n:
            errors.append("M2 to %s in %d records, expected %d" % (dest, m2.get(dest, 0), n))
    if m3 != 219 or slot6 != 219 or empty_pattern != 222:
        errors.append("M3 %d, slot 6 %d, empty pattern %d (expected 219, 219, 222)" % (m3, slot6, empty_pattern))
    for index, text in FIXED.items():
        if index < len(records) and records[index] != text:
            errors.append("record %d differs from its fixed text" % index)
    return errors


# ----------------------------------------------------------------------------------------------------------------------
# The C++ file.

HEADER = """\
// Generated by processor/presets/make_factory_presets.py -- edit the tool, not this file.
//
// The 260 factory preset records in bank order, one UTF-8 line each:
// name|category|description|parameters|modulation routes|effect slots|built-in pattern.

#include "processor/FactoryPresets.h"

namespace vx
{

const FactoryPresetRecord factoryPresetRecords[numFactoryPresetRecords] = {
"""

FOOTER = """\
};

} // namespace vx
"""


def cpp_literal(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def write_cpp(records):
    body = "".join("    %s,\n" % cpp_literal(r) for r in records)
    with open(OUT_CPP, "w", encoding="utf-8", newline="\n") as f:
        f.write(HEADER + body + FOOTER)


def read_cpp():
    with open(OUT_CPP, encoding="utf-8") as f:
        text = f.read()
    return [m.replace('\\"', '"').replace("\\\\", "\\") for m in re.findall(r'^    "(.*)",$', text, re.M)]


def main():
    if "--levels" in sys.argv:
        update_trims(sys.argv[sys.argv.index("--levels") + 1])
    if "--check" not in sys.argv:
        records = build()
        errors = check(records)
        if errors:
            print("\n".join(errors))
            return 1
        write_cpp(records)
    records = read_cpp()
    errors = check(records)
    if "--check" in sys.argv and records != build():
        # The committed file is this tool's output: a record edited by hand there is lost at the next run.
        errors.append("FactoryPresetRecords.cpp differs from what this tool builds: edit the tool and run it")
    if errors:
        print("\n".join(errors))
        return 1
    print("%d records, all checks passed" % len(records))
    return 0


if __name__ == "__main__":
    sys.exit(main())
