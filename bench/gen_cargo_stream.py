#!/usr/bin/env python3
"""Writes a cargo JSON message stream like a large workspace's release build: LINES lines, a
third compiler-artifact messages, the rest compiler-message lines carrying rendered diagnostics
(about 128 MB for 100,000 lines). The last artifact is the driver's executable.

usage: gen_cargo_stream.py OUT [LINES]
"""
import json
import random
import sys

out_path = sys.argv[1]
lines = int(sys.argv[2]) if len(sys.argv) > 2 else 100_000
rng = random.Random(42)
words = ("value borrowed here after move mutable reference unused variable lifetime trait bound "
         "not satisfied expected type found struct implementation missing field").split()


def crate(i):
    return f"crate{i % 700:03d}_{rng.choice(words)}"


def artifact(i, name, executable):
    src = f"/home/dev/.cargo/registry/src/index.crates.io-6f17d22bba15001f/{name}-1.{i % 40}.3"
    return {
        "reason": "compiler-artifact",
        "package_id": f"registry+https://github.com/rust-lang/crates.io-index#{name}@1.{i % 40}.3",
        "manifest_path": f"{src}/Cargo.toml",
        "target": {"kind": ["lib"], "crate_types": ["lib"], "name": name,
                   "src_path": f"{src}/src/lib.rs", "edition": "2021", "doc": True,
                   "doctest": True, "test": True},
        "profile": {"opt_level": "3", "debuginfo": 0, "debug_assertions": False,
                    "overflow_checks": False, "test": False},
        "features": ["default", "std", "alloc"][: 1 + i % 3],
        "filenames": [f"/home/dev/driver/target/release/deps/lib{name}-{i:016x}.rlib",
                      f"/home/dev/driver/target/release/deps/lib{name}-{i:016x}.rmeta"],
        "executable": executable,
        "fresh": False,
    }


def message(i, name):
    file = f"src/{rng.choice(words)}/{rng.choice(words)}.rs"
    line = rng.randrange(1, 3000)
    text = " ".join(rng.choice(words) for _ in range(15))
    code = " ".join(rng.choice(words) for _ in range(rng.randrange(10, 22)))
    rendered = (f"warning: {text}\n  --> {file}:{line}:9\n   |\n{line:>4} |     let {code};\n"
                f"   |         ^^^^^^^^ help: if this is intentional, prefix it with an "
                f"underscore: `_{rng.choice(words)}`\n   |\n"
                f"   = note: `#[warn(unused_variables)]` on by default\n\n")
    span = {"file_name": file, "byte_start": line * 40, "byte_end": line * 40 + 8,
            "line_start": line, "line_end": line, "column_start": 9, "column_end": 17,
            "is_primary": True, "text": [{"text": f"    let {code};", "highlight_start": 9,
                                           "highlight_end": 17}],
            "label": None, "suggested_replacement": None, "suggestion_applicability": None,
            "expansion": None}
    return {
        "reason": "compiler-message",
        "package_id": f"path+file:///home/dev/driver#{name}@0.1.0",
        "manifest_path": "/home/dev/driver/Cargo.toml",
        "target": {"kind": ["lib"], "crate_types": ["lib"], "name": name,
                   "src_path": "/home/dev/driver/src/lib.rs", "edition": "2021", "doc": True,
                   "doctest": True, "test": True},
        "message": {"rendered": rendered, "$message_type": "diagnostic",
                    "children": [{"children": [], "code": None, "level": "note",
                                  "message": "`#[warn(unused_variables)]` on by default",
                                  "rendered": None, "spans": []}],
                    "code": {"code": "unused_variables", "explanation": None},
                    "level": "warning", "message": f"unused variable: `{rng.choice(words)}`",
                    "spans": [span]},
    }


with open(out_path, "w", encoding="utf-8") as out:
    for i in range(lines):
        if i % 3 == 0:
            last = i + 3 >= lines
            value = artifact(i, "foo" if last else crate(i),
                             "/home/dev/driver/target/release/foo" if last else None)
        else:
            value = message(i, crate(i))
        out.write(json.dumps(value, separators=(",", ":")) + "\n")
