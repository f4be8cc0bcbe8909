#!/usr/bin/env python3
# Reads a mail with Python's own MIME reader and prints what a test compares: the To and
# Subject headers, whether a Date is present, then per attachment its name and the SHA-256
# of its decoded bytes.
import email
import email.policy
import hashlib
import sys

with open(sys.argv[1], "rb") as source:
    message = email.message_from_binary_file(source, policy=email.policy.default)
print("To: " + str(message["To"]))
print("Subject: " + str(message["Subject"]))
print("Date: " + ("yes" if message["Date"] is not None else "no"))
for part in message.iter_attachments():
    print("Attachment: %s %s" % (part.get_filename(), hashlib.sha256(part.get_payload(decode=True)).hexdigest()))
