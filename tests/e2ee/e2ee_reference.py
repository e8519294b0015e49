#!/usr/bin/env python3
"""Independent implementation of the encryption formats, used by the tests to
check that what the app writes can be read elsewhere and the other way round.

  verify PASSPHRASE          stdin: key check text   -> key hex + key order
  make PASSPHRASE CHECK M T P SALTLEN V               -> key check text, key hex
  decrypt KEYHEX             stdin: envelope JSON     -> payload JSON
  encrypt KEYHEX             stdin: payload JSON      -> envelope JSON
"""
import base64
import binascii
import json
import os
import sys

from argon2.low_level import Type, hash_secret_raw
from cryptography.hazmat.primitives.ciphers.aead import AESGCM


def b64(data):
    return base64.b64encode(data).decode("ascii")


def unb64(text):
    return base64.b64decode(text.encode("ascii"), validate=True)


def derive(passphrase, salt, m, t, p):
    return hash_secret_raw(passphrase.encode("utf-8"), salt, time_cost=t, memory_cost=m,
                           parallelism=p, hash_len=32, type=Type.ID, version=19)


def main():
    mode = sys.argv[1]
    if mode == "verify":
        record = json.loads(unb64(sys.stdin.read().strip()).decode("utf-8"))
        order = ",".join(record.keys()) + "|" + ",".join(record["check"].keys())
        key = derive(sys.argv[2], unb64(record["salt"]), record["m"], record["t"], record["p"])
        sealed = unb64(record["check"]["d"])
        text = AESGCM(key).decrypt(unb64(record["check"]["n"]), sealed, None).decode("ascii")
        print(json.dumps({"key": key.hex(), "order": order, "text": text}))
    elif mode == "make":
        passphrase, check = sys.argv[2], sys.argv[3]
        m, t, p, saltlen, v = (int(x) for x in sys.argv[4:9])
        salt = os.urandom(saltlen)
        key = derive(passphrase, salt, m, t, p)
        nonce = os.urandom(12)
        record = {"v": v, "salt": b64(salt), "m": m, "t": t, "p": p,
                  "check": {"n": b64(nonce), "d": b64(AESGCM(key).encrypt(nonce, check.encode("ascii"), None))}}
        text = b64(json.dumps(record).encode("utf-8"))
        print(json.dumps({"keyCheck": text, "key": key.hex()}))
    elif mode == "decrypt":
        envelope = json.loads(sys.stdin.read())
        if list(envelope.keys()) != ["e", "n", "d"] or envelope["e"] != 1:
            sys.exit("envelope keys out of order: %s" % list(envelope.keys()))
        key = binascii.unhexlify(sys.argv[2])
        plain = AESGCM(key).decrypt(unb64(envelope["n"]), unb64(envelope["d"]), None)
        sys.stdout.write(plain.decode("utf-8"))
    elif mode == "encrypt":
        key = binascii.unhexlify(sys.argv[2])
        nonce = os.urandom(12)
        plain = sys.stdin.read().encode("utf-8")
        print(json.dumps({"e": 1, "n": b64(nonce), "d": b64(AESGCM(key).encrypt(nonce, plain, None))}))
    else:
        sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main()
