#!/usr/bin/python3
"""Checks a bill of materials written by `weiherix-medium medium sbom`.

It must be valid against the official CycloneDX 1.6 JSON schema, read from the npm package
@cyclonedx/cyclonedx-library that scripts/bootstrap installs, with every schema it refers to
resolved from that package's folder (no network), and it must list every file of MEDIUM,
and no other, each with its SHA-256, and each program (a component of type application) with
its version and the libraries it is made of. With --container, those files are listed inside the
component of the bundle or image CONTAINER, whose own SHA-256 is checked too.

    check_sbom.py SBOM.json MEDIUM [--container FILE]

Prints what it checked, or every fault; exit code 0 when there is none.
"""
import argparse
import datetime
import hashlib
import json
import os
import pathlib
import subprocess
import sys

import jsonschema

PACKAGE = "@cyclonedx/cyclonedx-library"
BASE = "http://cyclonedx.org/schema/"


def schema_folder():
    root = os.environ.get("WX_NPM_ROOT") or subprocess.run(
        ["npm", "root", "-g"], check=True, capture_output=True, text=True).stdout.strip()
    return pathlib.Path(root) / PACKAGE / "res" / "schema"


def validator():
    folder = schema_folder()
    store = {}
    for path in folder.glob("*.schema.json"):
        schema = json.loads(path.read_text(encoding="utf-8"))
        # Referred to by its file name, relative to the bom schema's id, and by its own id.
        store[BASE + path.name] = schema
        store[schema.get("$id", BASE + path.name)] = schema
    bom = json.loads((folder / "bom-1.6.SNAPSHOT.schema.json").read_text(encoding="utf-8"))

    def offline(uri):
        raise jsonschema.RefResolutionError(f"{uri}: not in {folder}")

    resolver = jsonschema.RefResolver.from_schema(
        bom, store=store, handlers={"http": offline, "https": offline})
    return jsonschema.Draft7Validator(bom, resolver=resolver,
                                      format_checker=jsonschema.Draft7Validator.FORMAT_CHECKER)


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for piece in iter(lambda: f.read(1 << 20), b""):
            digest.update(piece)
    return digest.hexdigest()


def files(component_list):
    """The components that stand for files: those with a hash."""
    return [c for c in component_list if c.get("hashes")]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("sbom")
    parser.add_argument("medium")
    parser.add_argument("--container")
    args = parser.parse_args()
    faults = []
    document = json.loads(pathlib.Path(args.sbom).read_text(encoding="utf-8"))
    for error in validator().iter_errors(document):
        faults.append(f"schema: {'/'.join(map(str, error.absolute_path))}: {error.message}")
    stamp = document.get("metadata", {}).get("timestamp")
    if stamp is not None:
        try:
            datetime.datetime.strptime(stamp, "%Y-%m-%dT%H:%M:%SZ")
        except ValueError:
            faults.append(f"metadata.timestamp: not a date and time in UTC: {stamp}")

    listed = files(document.get("components", []))
    if args.container:
        if len(listed) != 1:
            faults.append(f"{len(listed)} files at the top, not the container alone")
        else:
            container = listed[0]
            if container["name"] != os.path.basename(args.container):
                faults.append(f"container named {container['name']}")
            if container["hashes"][0]["content"] != sha256(args.container):
                faults.append(f"{container['name']}: SHA-256 differs")
            listed = files(container.get("components", []))
    medium = pathlib.Path(args.medium)
    present = sorted(str(p.relative_to(medium)) for p in medium.rglob("*") if p.is_file())
    names = [c["name"] for c in listed]
    if sorted(names) != present:
        faults.append(f"files listed: {sorted(names)}; files there: {present}")
    for c in listed:
        path = medium / c["name"]
        hashes = {h["alg"]: h["content"] for h in c["hashes"]}
        if path.is_file() and hashes.get("SHA-256") != sha256(path):
            faults.append(f"{c['name']}: SHA-256 differs")
    programs = [c for c in listed + files(document.get("components", []))
                if c["type"] == "application"]
    for c in programs:
        libraries = [lib for lib in c.get("components", []) if lib["type"] == "library"]
        if "version" not in c or not libraries or not all(lib.get("version") for lib in libraries):
            faults.append(f"{c['name']}: a program without its version and its libraries")
    for fault in faults:
        print(f"check_sbom: {fault}", file=sys.stderr)
    if not faults:
        print(f"ok: {args.sbom}: CycloneDX 1.6, {len(listed)} files with their SHA-256, "
              f"{len(programs)} programs with their libraries")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
