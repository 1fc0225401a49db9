#!/usr/bin/python3
# pyserial's RFC 2217 client as its users write it, run by bench_pyserial,
# which holds the far end and does the timing. Writes b'R' once open.
#   pyserial_client.py URL round_trip      echoes every byte that comes
#   pyserial_client.py URL stream BYTES    hands what it reads to stdout
import sys

import serial

url, mode = sys.argv[1], sys.argv[2]
port = serial.serial_for_url(url, baudrate=115200, timeout=1)
out = sys.stdout.buffer
out.write(b'R')
out.flush()
if mode == 'round_trip':
    while True:
        byte = port.read(1)
        if byte:
            port.write(byte)
else:
    left = int(sys.argv[3])
    while left > 0:
        data = port.read(min(left, max(1, port.in_waiting)))
        out.write(data)
        out.flush()
        left -= len(data)
