#!/usr/bin/env python3
"""Checks a JSON document against a JSON Schema, for the part of the standard that
Verdalyn's schemas use: type, const, enum, required, properties,
additionalProperties: false, items, minimum, and $ref to a part of the same file's $defs. The document must be strict UTF-8.

    validate_json.py SCHEMA DOCUMENT     prints each violation; exit 0 when there is none
"""
import json
import sys

TYPES = {
    "object": lambda v: isinstance(v, dict),
    "array": lambda v: isinstance(v, list),
    "string": lambda v: isinstance(v, str),
    "integer": lambda v: isinstance(v, int) and not isinstance(v, bool),
    "boolean": lambda v: isinstance(v, bool),
    "null": lambda v: v is None,
}
KNOWN = {"$schema", "$id", "title", "description", "type", "const", "enum", "required",
         "properties", "additionalProperties", "items", "minimum", "$defs", "$ref"}
DEFS = {}


def validate(schema, value, where, errors):
    if "$ref" in schema:
        prefix = "#/$defs/"
        if not schema["$ref"].startswith(prefix) or schema["$ref"][len(prefix):] not in DEFS:
            errors.append(f"{where}: the schema's $ref {schema['$ref']} names no $defs part")
            return
        validate(DEFS[schema["$ref"][len(prefix):]], value, where, errors)
    unknown = set(schema) - KNOWN
    if unknown:
        errors.append(f"{where}: the schema uses {sorted(unknown)}, which this checker does not know")
    if "type" in schema:
        names = schema["type"] if isinstance(schema["type"], list) else [schema["type"]]
        if not any(TYPES[name](value) for name in names):
            errors.append(f"{where}: {json.dumps(value)[:60]} is not {' or '.join(names)}")
            return
    if "const" in schema and value != schema["const"]:
        errors.append(f"{where}: {value!r} is not {schema['const']!r}")
    if "enum" in schema and value not in schema["enum"]:
        errors.append(f"{where}: {value!r} is not one of {schema['enum']}")
    if "minimum" in schema and isinstance(value, int) and value < schema["minimum"]:
        errors.append(f"{where}: {value} is below {schema['minimum']}")
    if isinstance(value, dict):
        for name in schema.get("required", []):
            if name not in value:
                errors.append(f"{where}: no \"{name}\"")
        properties = schema.get("properties", {})
        for name, member in value.items():
            if name in properties:
                validate(properties[name], member, f"{where}.{name}", errors)
            elif schema.get("additionalProperties", True) is False:
                errors.append(f"{where}: \"{name}\" is not in the schema")
    if isinstance(value, list) and "items" in schema:
        for index, item in enumerate(value):
            validate(schema["items"], item, f"{where}[{index}]", errors)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    DEFS.update(schema.get("$defs", {}))
    try:
        with open(sys.argv[2], "rb") as f:
            document = json.loads(f.read().decode("utf-8", errors="strict"))
    except (UnicodeDecodeError, json.JSONDecodeError) as error:
        print(f"not a UTF-8 JSON document: {error}")
        return 1
    errors = []
    validate(schema, document, "$", errors)
    for error in errors:
        print(error)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
