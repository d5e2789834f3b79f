#!/usr/bin/env python3
"""Judges an archive document file on its own, from the file's bytes alone, as a second reader of
the format the program writes: the content digest over the raw lines of the content, the digest
of the signature entries, the RSA signature over the SignedInfo lines (PKCS #1 v1.5 with the
kit's SHA-1 DigestInfo), the signer's binding to a stored key, and the document's own records of
its signatures (the entries, the header's count and date, the signings in its audit log).

Usage: doc_verify.py FILE [NAME=MODULUS_HEX:EXPONENT_HEX ...]   (the stored keys of the users)
Prints one word: refused, damaged, unsigned, valid, unverified or invalid."""
import base64
import hashlib
import re
import sys

DECLARATION = b'<?xml version="1.0" encoding="UTF-8"?>'
ENVELOPE = b'<Signature Id="DossalySignature" xmlns="http://www.w3.org/2000/09/xmldsig#">'
DIGEST_INFO_PREFIX = "3024300C06082A864886F70D020705000414"
SIGNINGS = {b"DocumentSigned", b"DocumentSignedReview", b"DocumentSignedApproval",
            b"DocumentSignedResponsibility", b"DocumentSignedAuthorship"}
NO_TIME = b"1899-12-30T00:00:00.000Z"


def split_lines(data):
    lines = re.split(rb"\r\n|\r|\n", data)
    if lines and lines[-1] == b"":
        lines.pop()
    return lines


def sha1_hex(lines):
    return hashlib.sha1(b"".join(line + b"\r\n" for line in lines)).hexdigest().upper()


def value(line, tag):
    m = re.search(b"<" + tag + b">(.*)</" + tag + b">", line)
    return m.group(1) if m else None


def hex_of(b64):
    return base64.b64decode(b64, validate=True).decode("ascii")


def first_value(lines, tag):
    for line in lines:
        v = value(line, tag)
        if v is not None:
            return v
    return None


def verdict(path, keys):
    lines = split_lines(open(path, "rb").read())
    if len(lines) < 3 or lines[0] != DECLARATION:
        return "refused"
    end = next((i for i in range(2, len(lines)) if lines[i].lower() == b"  </doccontent>"), None)
    if end is None:
        return "refused"
    content = lines[2:end + 1]
    rest = lines[end + 1:]
    if not rest or ENVELOPE not in rest[0]:
        return "damaged"  # no digests to hold the content to
    start = next(i for i, l in enumerate(rest) if b"<SignedInfo>" in l)
    stop = next(i for i, l in enumerate(rest) if b"</SignedInfo>" in l)
    signed_info = rest[start:stop + 1]
    digests = [hex_of(v) for v in (value(l, b"DigestValue") for l in signed_info) if v is not None]
    signature = value(rest[stop + 1], b"SignatureValue")
    signature = hex_of(signature) if signature else ""
    modulus = first_value(rest, b"Modulus")
    exponent = first_value(rest, b"Exponent")
    modulus = hex_of(modulus) if modulus else ""
    exponent = hex_of(exponent) if exponent else ""
    o_start = next(i for i, l in enumerate(rest) if b'<Object Id="SignatureInfo">' in l)
    o_stop = next(i for i in range(o_start, len(rest)) if b"</Object>" in rest[i])
    entries = rest[o_start:o_stop + 1]
    signers = [value(l, b"UserID") for l in entries if value(l, b"UserID") is not None]
    is_signed = bool(signature and modulus and exponent)

    # The header: the first of each tag belongs to DocInfo.
    version = int(first_value(content, b"Version"))
    version_date = first_value(content, b"VersionDate")
    created = first_value(content, b"CreationDate")
    file_name = first_value(content, b"FileName")
    signings = []
    entry = {}
    for line in content:
        if b"<AuditEntry>" in line:
            entry = {}
        for tag in (b"TimeStamp", b"EventName", b"Subject"):
            v = value(line, tag)
            if v is not None:
                entry[tag] = v
        if b"</AuditEntry>" in line and entry.get(b"EventName") in SIGNINGS:
            signings.append(entry)
    missing = version > len(signers)
    if not is_signed:
        missing = missing or bool(signers) or version != 0 or version_date != NO_TIME
        missing = missing or any(e.get(b"Subject") == file_name and e.get(b"TimeStamp", b"") >= created
                                 for e in signings)
    if len(digests) != 2 or sha1_hex(content) != digests[0] or sha1_hex(entries) != digests[1] or missing:
        return "damaged"
    if not is_signed:
        return "unsigned"

    n, e, s = int(modulus, 16), int(exponent, 16), int(signature, 16)
    size = (n.bit_length() + 7) // 8
    block = pow(s, e, n).to_bytes(size, "big").hex().upper()
    m = re.fullmatch(r"0001(?:FF)+00(.*)", block)
    if not m or m.group(1) != DIGEST_INFO_PREFIX + sha1_hex(signed_info):
        return "invalid"
    stored = keys.get(signers[-1].decode("utf-8", "replace") if signers else None)
    if stored is None:
        return "unverified"
    return "valid" if stored == (n, e) else "invalid"


def main():
    keys = {}
    for arg in sys.argv[2:]:
        name, key = arg.split("=", 1)
        n, e = key.split(":")
        keys[name] = (int(n, 16), int(e, 16))
    print(verdict(sys.argv[1], keys))


if __name__ == "__main__":
    main()
