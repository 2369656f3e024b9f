#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets from the game's own texts.

    fuzz/make_corpus.py        rewrites fuzz/corpus/<target>/ for the targets below

Each seed is one small file; a target's layout of its input is described at the
top of its source file."""
import os
import shutil
import struct

here = os.path.dirname(os.path.abspath(__file__))


def write(target, seeds):
    folder = os.path.join(here, "corpus", target)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for i, seed in enumerate(seeds):
        data = seed.encode("latin-1") if isinstance(seed, str) else seed
        with open(os.path.join(folder, "seed%02d" % i), "wb") as f:
            f.write(data)


# --- shapes: text, then optionally 0 and the values of int16 A, B, single A, B, double A
def shape_values(a=0, b=0, fa=0.0, fb=0.0, d=0.0):
    return b"\0" + struct.pack("<hhffd", a, b, fa, fb, d)


OWN_MOVE = "BM\x10,\x11"  # BM= ref int16 A ,= ref int16 B
TURN = "TA\x12"  # TA= ref single A
shapes = [
    "C2 D10 U20 D5 L2 M-5,+20 M+7,-5 M+7,+5 M-5,-20 L2 U10 ",
    "C2 D15 C4 G3 R6 H3 D2",
    "C3 D10 U20 NR NL D10 M-5,13  NU10 ND2 M+5,-7 M+5,+7 NU10 ND2 M-5,-13D5",
    "C14 U10",
    "BM100,100 TA11 BU5",
    "BM100,100 TA45 BU10\nBM320,175 TA0 BU20",
    "BM-5,400 U10",
    "S10 U20 H5 L5",
    "C14 S10 BM40,60 r4 d8 l4 u8 bm50,60 e3 f3 g3 h3",
    "BM 100,100 TA-360 U10 P1,14 A3 A0",
    "M+5,-7 M-5,13 M 100 , 100",
    "12345",
    "BU99999",
    "BM320,175;C4;R3;",
    "BM10,10 TA90 U20\fU10\vC3 D10 U20 NR NL\vP1,3",
    # the title's letters, drawn at scale 10 one after the other
    "S10\nC14BM40,60R2U6L18D6R6D24R6U24R4\nBM50,60E6R16F6D24L6U16L16D16L6U24BR6R16D4L16U4\n"
    "BM130,120U30R6M+8,+20U20R6D30L6M-8,-20D20L6\nBM190,120U30R6D12E12R6G14D2F14L6H12D12L6",
    "S10\nBM360,60L14D18R14U18BM-20,-6R20F6D18G6L20U30\nBM380,50D24F4R16E4U24L6D22L12U22L6\n"
    "BM450,124U30R20D6L14D8R10D4L10D6R14D6L20\nBM560,62BM-20,-6D30R20U6L14U24L6\n"
    "BM580,50R20D6L14D6R14D18L20U6R14U6L14U18",
]
shape_seeds = [s.encode("latin-1") for s in shapes]
shape_seeds += [
    (OWN_MOVE + " " + TURN + " C2 D10 U20").encode() + shape_values(320, 175, 90.0),
    (OWN_MOVE + "\n" + TURN + "\nC14 U10\nBU\x14").encode() + shape_values(-5, 400, 22.5, 0.0, 30.0),
    ("TA\x13 BM\x10,\x11 C\x10").encode() + shape_values(32767, -32768, 67.5, -6.0, 1e300),
    b"BM=\x02\x01\x00,=\x04\x00\x00",
    b"TA=\x09\x01\x00",
]
write("shape_fuzz", shape_seeds)

# --- tunes: text, then optionally 0 and the values, as for shapes
tunes = [
    "L60 MB DDDD", "L55 MB CCDF", "L60 MB FFFF", "L60 MB CFCF", "L45 CFED",
    "L60 MB CDCD", "L60 MB EFFD", "L50 MB CEDC",
    "L45 CFED\nL60 MB DDDD\nL45 CFED",
    "L60 MB DDDD\nL60 MB DDDD\nL60 MB DDDD\nL60 MB DDDD\nL60 MB DDDD",
    "T255 O6 L64 C#D-E F+G A-B. MS C.. ML D P64 N84 N0 < > >",
    "T32 O0 L1 MF C... P1. N1",
    "MN C16 E8 G4 >C2",
]
tune_seeds = [t.encode() for t in tunes]
tune_seeds += [
    b"L\x10 MB C\x11 T\x12" + shape_values(60, 8, 120.0),
    b"O\x13 N\x14 P=\x02\x01\x00" + shape_values(0, 0, 0.0, 3.0, 84.0),
    b"C-", b"E#", b"L0", b"T31", b"O7", b"N85", b"MX", b"X",
]
write("tune_fuzz", tune_seeds)

# --- readLine: first byte = screen set-up, then the keys (0 and a scan code = extended key)
read_line = [
    b"\x00yes\r",
    b"\x01Y\r",
    b"\x04   y  \r",
    b"\x08\"a, b\" \r",
    b"\x00  \"open\r",
    b"\x00ab\x08c\r",
    b"\x00\x08\x08x\r",
    b"\x041,2\r3\r",
    b"\x08" + b"2" * 300 + b"\r",
    b"\xe0" + b"_" * 85 + b"\x08" * 10 + b"\r",
    b"\x0e\x00\x10\x00\x12yes\x00\x2d\x00\x48\r",
    b"\x03n,\r\t\"q\"x\r",
]
write("read_line_fuzz", read_line)

# --- modem: what the game types, with 0xF0 n / 0xF1 n for time and 0xF2..0xF6 for news
modem = [
    b"AT\r",
    b"xyz\r\nat\r",
    b"ATL1M0N1X4Y0B0&C1&D2&K0&W0\r",
    b"ATS0=2S0?\r",
    b"ATS2?S12?\r",
    b"ATE1\rATJ\x08\r",
    b"ATV0\rATJ\rATQ1\rAT&F\rATZ\r",
    b"ATS0=3S0?\rA/",
    b"ATI\r",
    b"ATD1\r\xf4hello\xf0\x3c+++\xf0\x3cATH0\r",
    b"ATDT 127.0.0.1:2302\r\xf4+++ATH0\r",
    b"ATDP[::1]:2302\r\xf5\x00ATDL\r\xf1\x1f",
    b"ATD555-1234\r\xf4\xf6",
    b"ATD9\r",
    b"\xf2\xf1\x03ATA\r\xf0\x40+++\xf0\x40ATO\r",
    b"ATS0=2\r\xf2\xf1\x03\xf1\x03",
    b"\xf2\xf1\x1e\xf1\x1e",
    b"\xf2\xf3",
    b"ATD2\r\xf1\x1f",
    b"ATS2=33S12=0\rATD1\r\xf4!!!AT\r",
    b"ATD tankhost\r x",
]
write("modem_fuzz", modem)

# --- numbers: a received text; its first bytes are also a single and an int16
numbers = ["-12", "", "12.5", "13.5", "12X", "1\r2", "320", "175", "8", "-6", ".5", "100",
           "&HFF", "&hff", "&O17", "&17", "1E+07", "1.5E+07", "-1.234568E-05", "1D3",
           "  - 1 2 . 5 e - 2", "1E99999", "9999999", "+.E", "&", "&H"]
number_seeds = [n.encode() for n in numbers]
number_seeds += [struct.pack("<f", v) for v in (0.1, 16777216.0, 1e-45, 3.4028235e38, 8388608.5, -0.0, 11.25)]
write("number_fuzz", number_seeds)

# --- receive: first byte = delivery (chunk size - 1; 63 = 600 at once; bit 7 = combatFrame), then the line
frames = [
    "[14](100,200)<52,310>!320,175,8@",
    "[2](100,200){110,210}!320,175,8@",
    "\r!320,175,8@\n!321,176,9@",
    "!1,2,3@~~",
    "!-12,,12.5@!13.5,12X,1\r2@",
    "#5,6$\\7,8/{1,2}<3,4>!1,1,1@",
    "[2]!320,175,8@[2](318,170)!320,175,8@" * 3,
    "(100,200!320,175,8@,9)",
    "!1E99999,-1E99999,1E30@",
    "~",
    "&\r",
    "xyz" * 50 + "!" + "9" * 300 + ",1,2@",
]
receive_seeds = []
for i, f in enumerate(frames):
    receive_seeds.append(bytes([15]) + f.encode())
    receive_seeds.append(bytes([0x80 | (i % 8)]) + f.encode())
receive_seeds.append(bytes([63]) + b"!1,2,3@" * 100)
receive_seeds.append(bytes([0x40 | 3]) + b"!1,2,3@!4,5,6@" * 20)
receive_seeds.append(bytes([0xC0 | 7]) + ("[2](100,200){110,210}!320,175,8@" * 5).encode())
write("receive_fuzz", receive_seeds)

# --- recording: a match recording as the game writes it, whole, cut short and damaged
head = ("tankduels match 1\ndate 2026-12-24 11:05:12\nseed 43200.55\n"
        "setup practice 0 line COM1:9600,N,8,1\nstart 450 120 7 random 58e5a3\n")
write("recording_fuzz", [
    head + "f1 k8 r!320,175,0@ p452,120,7\nf2 k%00%10 r!320,175,0@{330,190} l~ p455,121,6.5\n"
    "end win r~\n",
    head.replace("practice 0", "practice 1") + "f1 k5\nf2 kS\nf3\nend lost\n",
    head + "f1 r!320,1",
    "tankduels match 2\n",
    head + "f1 r!1,2,3@\nend abandoned r!1,2\n",
])

# --- router answers: byte 0 bit 0 = the request is the answer's own; then the datagram
def pcp_reply(result=0, port=2301, lifetime=600, nonce=bytes(range(0xA0, 0xAC)), address=b"\xc6\x33\x64\x07",
              options=b""):
    return (bytes([2, 0x81, 0, result]) + struct.pack(">II", lifetime, 77) + bytes(12) + nonce +
            bytes([6, 0, 0, 0]) + struct.pack(">HH", 2301, port) + bytes(10) + b"\xff\xff" + address + options)


write("pcp_reply_fuzz", [
    b"\0" + pcp_reply(),
    b"\0" + pcp_reply(port=40123),
    b"\0" + pcp_reply(result=2, lifetime=30),
    b"\1" + pcp_reply(nonce=bytes(12), options=b"\x80\x00\x00\x04" + bytes(4)),
    b"\0" + b"\x00\x80\x00\x01" + bytes(4),
    b"\0" + b"\x02\x01\x00\x00",
    b"\0Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
    b"eth0\t00000000\t014DA8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n",
])

# --- telnet: byte 0 the size of the pieces, then a caller's bytes
IAC, WILL, WONT, DO, DONT, SB, SE = 255, 251, 252, 253, 254, 250, 240
write("telnet_fuzz", [
    bytes([0, IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 3, IAC, DO, 3]) + b"ATD1\r\0",
    bytes([1, IAC, DO, 1, IAC, WILL, 24, IAC, SB, 24, 0]) + b"xterm" + bytes([IAC, SE]) + b"\xff\xff\r\n",
    bytes([3, IAC, WILL, 0, IAC, WONT, 0, IAC, 241, IAC, SB, 44, 1, IAC]) + b"x",
])

# --- COM-port replies: a serial server's bytes
def comport(*payload):
    return bytes([IAC, SB, 44]) + bytes(payload).replace(b"\xff", b"\xff\xff") + bytes([IAC, SE])
write("comport_reply_fuzz", [
    bytes([IAC, DO, 44]) + comport(101, 0, 0, 0x25, 0x80) + comport(102, 8) + comport(105, 8),
    comport(107, 0x30) + comport(106, 0x04) + b"data\xff\xff",
    comport(132, 1) + comport(255, 0) + comport(100) + comport(112),
])

# --- UPnP: a search answer, a description's HTTP answer, a command's answer
DESCRIPTION = (
    '<?xml version="1.0"?><root xmlns="urn:schemas-upnp-org:device-1-0"><device>'
    "<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType><deviceList><device>"
    "<deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType><deviceList><device>"
    "<deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType><serviceList><service>"
    "<serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>"
    "<serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId><controlURL>/ctl/IPConn</controlURL>"
    "<eventSubURL>/evt/IPConn</eventSubURL><SCPDURL>/WANIPCn.xml</SCPDURL></service></serviceList>"
    "</device></deviceList></device></deviceList></device></root>")
SOAP_FAULT = (
    '<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body>'
    "<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
    '<UPnPError xmlns="urn:schemas-upnp-org:control-1-0"><errorCode>718</errorCode>'
    "<errorDescription>ConflictInMappingEntry</errorDescription></UPnPError></detail></s:Fault>"
    "</s:Body></s:Envelope>")
write("upnp_description_fuzz", [
    "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\n"
    "LOCATION: http://192.168.1.1:5000/rootDesc.xml\r\n\r\n",
    "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: %d\r\n\r\n%s" % (len(DESCRIPTION), DESCRIPTION),
    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n40\r\n%s\r\n%x\r\n%s\r\n0\r\n\r\n"
    % (DESCRIPTION[:64], len(DESCRIPTION) - 64, DESCRIPTION[64:]),
    DESCRIPTION.replace("<controlURL>/ctl/IPConn", "<controlURL>http://192.0.2.9/ctl"),
    "HTTP/1.1 500 Internal Server Error\r\nContent-Length: %d\r\n\r\n%s" % (len(SOAP_FAULT), SOAP_FAULT),
])

# --- the rendezvous: byte 0 the size of the pieces, then the server's frames
def ws_text(text):
    data = text.encode()
    head = bytes([0x81, len(data)]) if len(data) < 126 else bytes([0x81, 126, len(data) >> 8, len(data) & 255])
    return head + data
write("rendezvous_fuzz", [
    bytes([0]) + ws_text('{"welcome": {}, "type": "welcome", "server_tx": 1799068240.435596}')
    + ws_text('{"nameplate": "1", "type": "allocated", "server_tx": 1799068240.4512832}'),
    bytes([3]) + ws_text('{"side": "98ea9846b7dfb07a", "phase": "pake", "body": "c45749a99227553b", '
                         '"server_rx": 1799068240.4667673, "id": null, "type": "message", "server_tx": 1.7e9}'),
    bytes([1]) + bytes([0x89, 0]) + ws_text('{"type": "error", "error": "crowded", "orig": {"type": "claim"}}')
    + bytes([0x88, 2, 3, 0xe8]),
    bytes([2]) + bytes([0x01, 3]) + b'{"t' + bytes([0x80, 12]) + b'ype": "ack"}',
])

# --- a browser's request heads at the modem's door
write("http_request_fuzz", [
    "GET / HTTP/1.1\r\nHost: 127.0.0.1:2301\r\nConnection: keep-alive\r\n\r\n",
    "GET /line HTTP/1.1\r\nHost: h:2301\r\nOrigin: http://h:2301\r\nUpgrade: websocket\r\n"
    "Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
    "HEAD /page.js?x=1 HTTP/1.0\n\n",
    "GET /../index.html HTTP/1.1\r\n\r\nGET /page.js HTTP/1.1\r\n\r\n",
    "GET",
])
