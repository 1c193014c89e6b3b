#!/usr/bin/env python3
"""Checks a report of weiherix-medium --json against the schema of the reports.

validate_report.py SCHEMA REPORT COMMAND: the file REPORT must hold one JSON object, the
report of COMMAND ("medium verify"), valid under that command's definition in SCHEMA and
under the whole schema. Prints what is wrong and exits with 1 when it is not so.
"""
import json
import sys

import jsonschema


def main():
    schema_path, report_path, command = sys.argv[1:4]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    with open(report_path, encoding="utf-8") as f:
        report = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    # The command's own definition first, whose errors say more than those of oneOf.
    own = {"$ref": "#/$defs/" + command.replace(" ", "_"), "$defs": schema["$defs"]}
    errors = []
    for s in (own, schema):
        errors += [e.message for e in jsonschema.Draft202012Validator(s).iter_errors(report)]
    if report.get("command") != command:
        errors.append(f"command is {report.get('command')!r}, not {command!r}")
    for e in errors:
        print(f"{report_path}: {e}")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
