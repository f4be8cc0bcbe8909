#!/usr/bin/env python3
# Stand-in for the system's mail program in tests: records its arguments and the message on
# its standard input in $FTS_FAKE_MAIL_DIR (args-N.json, mail-N.eml, N from 1), waits while a
# file "hold" exists there, and ends with the code in the file "exit" (0 when there is none).
import json
import os
import sys
import time

folder = os.environ["FTS_FAKE_MAIL_DIR"]
number = 1
while os.path.exists(os.path.join(folder, "args-%d.json" % number)):
    number += 1
message = sys.stdin.buffer.read()
with open(os.path.join(folder, "mail-%d.eml" % number), "wb") as out:
    out.write(message)
with open(os.path.join(folder, "args-%d.json" % number), "w") as out:
    json.dump(sys.argv[1:], out)
while os.path.exists(os.path.join(folder, "hold")):
    time.sleep(0.02)
code = 0
try:
    with open(os.path.join(folder, "exit")) as source:
        code = int(source.read().strip() or "0")
except FileNotFoundError:
    pass
sys.exit(code)
