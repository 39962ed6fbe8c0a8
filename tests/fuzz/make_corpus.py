#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets from the test vectors in
tests/data (and a few hand-made shapes the vectors lack). Run it again after
the vectors change; libFuzzer grows the corpora from these seeds."""
import base64
import hashlib
import json
import pathlib

ROOT = pathlib.Path(__file__).resolve().parents[2]
DATA = ROOT / "tests" / "data"
CORPUS = ROOT / "tests" / "fuzz" / "corpus"


def load(relative):
    return json.loads((DATA / relative).read_text())


def text(value):
    return value if isinstance(value, (str, bytes)) else json.dumps(value, sort_keys=True)


def write(target, seeds):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.iterdir():
        old.unlink()
    for seed in seeds:
        data = seed if isinstance(seed, bytes) else text(seed).encode()
        (folder / hashlib.sha1(data).hexdigest()).write_bytes(data)


raw_txs = load("chain/raw_txs.json") + load("wallet/raw_transactions.json")["transactions"]
documents = load("chain/payload_documents.json")
utxo_cases = load("wallet/utxo_lists.json")["cases"]
txo_cases = load("ordinals/txo_cases.json")["cases"]
signed = load("messaging/signed_records.json")["records"]
preimages = load("messaging/signing_preimages.json")
bie1 = load("messaging/bie1_vectors.json")
seal = load("messaging/seal_vectors.json")
aes = load("messaging/aes_cbc_sp800_38a.json")
tags = load("tag_table.json")
junglebus = [{"id": t["txid"], "transaction": t["base64"]} for t in raw_txs if "base64" in t]

write("json_bounded", [d["tx"] for d in documents[:6]] + [r["record"] for r in signed[:4]] +
      ["[]", "{}", "\"x\"", "[[[[[[1]]]]]]", "1e400", "-0.0", "[" * 65 + "]" * 65,
       '{"a":' * 1000 + "{}" + "}" * 1000])
write("raw_tx", [bytes.fromhex(t["hex"]) for t in raw_txs] + [t["hex"] for t in raw_txs[:2]] +
      [t["base64"] for t in raw_txs if "base64" in t][:2])
write("indexer_answers", junglebus + [c["answer"] for c in utxo_cases] +
      [c["txo"] for c in txo_cases] + [{"result": [t["txid"] for t in raw_txs]}] +
      [{"vin": [{"txid": raw_txs[0]["txid"], "vout": 1}]}])
write("tx_documents", [d["tx"] for d in documents] +
      [out["scriptPubKey"].get("hex", "") for d in documents
       if isinstance(d["tx"], dict) and isinstance(d["tx"].get("vout"), list)
       for out in d["tx"]["vout"]
       if isinstance(out, dict) and isinstance(out.get("scriptPubKey"), dict)][:8] +
      ['{"protocol":"ZPT-Parlo","ts":"1700000000"}'])
deep_member = dict(signed[0]["record"], enc_pub="02" + "ab" * 32)
deep_record = json.dumps(deep_member)[:-1] + ',"deep":' + "[" * 1000 + "]" * 1000 + "}"
write("record_checks", [r["record"] for r in signed] + [p["record"] for p in preimages[:20]] +
      [deep_record])
crypto = [b"\x00" + v["blob"].encode() for v in bie1["decrypt"] + bie1["encrypt"]]
crypto += [b"\x01" + seal["sealed"].encode(), b"\x02" + seal["sealed"].encode(),
           b"\x02" + seal["sealed_under_other_label"].encode(), b"\x04" + seal["text"].encode()]
crypto += [b"\x01" + json.dumps(aes).encode()[:200]]
write("sealed_crypto", crypto)
write("settings_file", ['{"whatsonchain":{"api_base":"http://127.0.0.1:9/woc"}}',
                        '{"fees_sats":{"report":7},"own_handle_pairs":[["a","b"]]}',
                        '{"junglebus":{"subscription_ids":["x"]}}', "[1,2]", "{\"nope\":1}"])
write("contacts_file", ["vn-contacts-1\nF\talice\tAlice Smith\nB\tbob\tbob\n",
                        "F alice\nfriend @Alice Alice Smith\nB $bob$\n# F erin\n",
                        "vn-contacts-1\r\nB\thank\tHank  von Hill \r\nF ann empty Lee\n"])
registry = {"active": "w1", "wallets": [{"id": "w1", "name": "One"}, {"id": "w2"}]}
startup = [b"\x00" + json.dumps(registry).encode(),
           b"\x01" + json.dumps({"version": 1, "sealed": "00"}).encode(),
           b"\x02" + json.dumps({"coins": [{"txid": raw_txs[0]["txid"], "vout": 0}]}).encode(),
           b"\x03" + b'{"utxos": ["AA_0", "bb_1", 5], "app": {"v": 2}}',
           b"\x04" + b"03861723172e8f50bf4e3b2b70582619a7260b79f040bcb2460ffd1d9053f534c9\n1700000000\n",
           b"\x05" + b'{"address":"1BoatSLRHtKNngkdXEeobR76b53LETtpyT","sats":1000}',
           b"\x00" + json.dumps(load("walletcmd/abandon_accounts.json")).encode()[:600]]
write("startup_files", startup)
lines = []
for tag in tags["tags"]:
    fields = "\x1f".join(f.get("name", "x") for f in tag["fields"])
    lines.append(tag["tag"] + "\x1f" + fields)
write("node_lines", [b"\x10" + "\n".join(lines[:12]).encode() + b"\n",
                     b"\x03" + b"\x1b[33m>\x1b[0m [VN-LOAD]\x1f4\r\n",
                     b"\x00" + "caf\xe9 \u4e2d\n".encode("utf-8") + b"caf\xe9\n"])

# Chain text as chat-page HTML (even selector) and page messages (odd).
write("chat_html", [b"\x00" + "hi @bob see https://example.com/a). <b>x</b> & 'q' \"d\"".encode(),
                    b"\x00https://youtu.be/abc123 https://giphy.com/gifs/funny-cat-Ab12 http://a.b",
                    b"\x02" + "caf\xe9 @\u4e2d HTTPS://X.EXAMPLE/@bob<y".encode("utf-8"),
                    b"\x01{\"type\":\"react\",\"id\":\"a\\\"b\",\"x\":-12,\"url\":\"https://x\"}"])

# The live stream: received Centrifugo texts (0), publication data (1) and
# pushed bytes (2), the transactions taken from the raw transaction vectors.
live_ids = ["4b3e2b7dbfa72b8266a53b7a4ccfe72ba07e8be03510a715dab94dfc3b3c189c",
            "a02ffeb58ee02befa0584d4e110f6d62643fb7b83013eee47c8dbfa64e0b1483"]


def protobuf_field(number, value):
    length, size = b"", len(value)
    while size >= 0x80:
        length += bytes([size & 0x7f | 0x80])
        size >>= 7
    return bytes([number << 3 | 2]) + length + bytes([size]) + value


live_tx = raw_txs[0]
protobuf = (protobuf_field(1, live_tx["txid"].encode()) + bytes.fromhex("089601") +
            bytes.fromhex("190102030405060708") + bytes.fromhex("2501020304") +
            protobuf_field(6, bytes.fromhex(live_tx["hex"])))
push_object = junglebus[0] if junglebus else {"id": live_tx["txid"], "transaction": live_tx["hex"]}
channel = "query:" + live_ids[0] + ":mempool"
received = [
    '{"ping":{}}', "{}", '{"id":2,"error":{"code":102}}', '{"disconnect":{"code":3500}}',
    '{"push":{"disconnect":{"code":3001}}}', '[{"ping":{}},{"disconnect":{}},{"ping":{}}]',
    '{"ping":{}} {"ping": oops} {"ping":{}}', '{"ping":{}}{}{"ping":{}}',
    '{"push":{"channel":"a:}{:b","data":"}"}}', '{"id":1,"connect":{"client":"c"}}\n{"id":2}',
    json.dumps({"push": {"channel": channel, "pub": {"data": push_object}}}),
    json.dumps({"channel": "query:" + live_ids[1] + ":mempool", "pub": {"data": push_object}}),
    json.dumps({"result": {"channel": channel, "data": protobuf.hex()}}),
    json.dumps({"push": {"channel": channel, "data": list(protobuf[:300])}}) + "\n{}",
]
publications = [push_object, {"type": "Buffer", "data": list(protobuf)}, list(protobuf[:200]),
                protobuf.hex(), base64.b64encode(protobuf).decode(), json.dumps(push_object),
                [-1, 256, "x", 7], {"type": "Buffer", "data": list(json.dumps(push_object).encode())}]
write("live_stream", [b"\x00" + r.encode() for r in received] +
      [b"\x01" + json.dumps(p).encode() for p in publications] +
      [b"\x02" + protobuf, b"\x02" + json.dumps(push_object).encode(),
       b"\x02" + bytes.fromhex("0aff"), b"\x02" + bytes.fromhex("0b0c")])

# Ordinals: scripts (0), raw transactions (1), texts (2), index answers (3) and
# the holdings list's snapshot, inbox and identity answers (4).
inscription = load("ordinals/inscription_tx.json")
outpoint = inscription["txid"] + "_0"
bodies = ['{"p":"bsv-20","op":"deploy+mint","sym":"VEL","amt":"21000000","dec":"8","icon":"i_0"}',
          '{"p":"bsv-20","op":"transfer","id":"abc_0","amt":5000}',
          '{"p":"bsv-20","op":"transfer","amt":18446744073709551615}',
          '{"p":"bsv-20","op":"mint","amt":"1","dec":-2}', '{"name":"  Card\\n"}']
ord_scripts = [bytes.fromhex(o["script"]) for o in inscription["outputs"] if "script" in o]
inscribed = base64.b64encode(ord_scripts[0]).decode()
answer = [{"txid": inscription["txid"], "vout": 0, "outpoint": outpoint, "spend": "",
           "amt": "500", "dec": 2, "owner": "1Owner", "script": inscribed},
          {"txid": inscription["txid"], "vout": 3, "spend": "", "id": "given",
           "data": {"bsv20": {"amt": "7", "id": outpoint}}},
          {"txid": inscription["txid"], "vout": 2, "spend": "ff", "amt": "9"}]
# Index answers with members of the wrong kind, numbers past their range and
# a binary metadata name: a txo list, 0x1F, a token list.
hostile_tokens = [{"outpoint": 1, "txid": inscription["txid"], "vout": 0, "spend": "", "amt": "5"},
                  {"outpoint": None, "amt": "5"},
                  {"txid": inscription["txid"], "vout": 4294967296, "spend": "", "amt": "1"},
                  {"txid": inscription["txid"], "vout": 1, "spend": "", "amt": "3", "script": inscribed}]
hostile_txos = (b'[{"txid":"' + inscription["txid"].encode() + b'","vout":0,"satoshis":18446744073709551615,'
                b'"origin":{"outpoint":"' + outpoint.encode() + b'","data":{"insc":{}}},'
                b'"data":{"map":{"app":"ArtOwnership","name":"\\udcff\\u00ffArt"}}},'
                b'{"txid":7,"vout":1},{"txid":"' + inscription["txid"].encode() + b'","vout":-1},'
                b'{"txid":"' + inscription["txid"].encode() + b'","vout":2,"satoshis":1e300},'
                b'{"origin":{"outpoint":5},"data":{"insc":{"file":{"type":3}}}}]')
write("ordinals", [b"\x00" + s for s in ord_scripts] +
      [b"\x01" + bytes.fromhex(inscription["hex"])] +
      [b"\x01" + bytes.fromhex(t["hex"]) for t in raw_txs[:3]] +
      [b"\x02" + t.encode() for t in [outpoint, inscription["txid"], inscription["txid"] + "_ -7",
                                       "000120,5", "99999999999999999999,1", " 12\t,0007"] + bodies] +
      [b"\x03" + json.dumps(answer).encode()] +
      [b"\x03" + hostile_txos + b"\x1f" + json.dumps(hostile_tokens).encode()] +
      [b"\x03" + json.dumps(c["txo"]).encode() for c in txo_cases] +
      [b"\x04" + json.dumps(d, separators=(",", ":")).encode() for d in [
          {"lots": [{"origin": outpoint, "txid": "", "vout": 0, "name": "Art", "address": "1A"},
                    {"origin": "x" * 66, "vout": -1}],
           "token_ids": [outpoint], "txids": [inscription["txid"]], "gone": [outpoint]},
          [{"origin": outpoint, "amt": "0050", "id": outpoint, "name": "Gift"}, {"origin": 5}],
          {"result": [{"tx_hash": inscription["txid"].upper()}], "txids": [inscription["txid"]]}]])

recall_seeds = [p.read_bytes() for p in sorted((DATA / "messaging" / "recall_cache").glob("*.json"))]
write("recall_cache", recall_seeds + [b'{"v":3,"msg":[', b'{"v":"3"}', b'[]', b'{"v":4}',
                                      b'{"v":2,"msg":[{"id":"x","tx":"bad \xff","ts":1.5e300}]}'])

# The GUI's userinfo files: the first byte picks the reader (0 vn_ui.txt,
# 1 vn_font.txt, 2 vn_indexer.txt, 3 threads, 4 conversations, 5 hidden ids,
# 6 channels, 7 window places).
write("gui_files", [
    b"\x00theme=2\ndark=0\nsfx=1\nsfx_theme=3\nts=0\nfont=24\nlang=DE\nlookup=0\n"
    b"autopay=1\nspend_range=4\nspend_style=1\n",
    b"\x00theme=3\n Theme=1\nfont=10\nlang=english\n" + b"x" * 130 + b"font=12\r\n",
    b"\x0119\n", b"\x02JungleBus\r\n", b"\x02\nwoc\n",
    b"\x03lobby|" + b"a" * 64 + b"|root | text|Ann|1700000100|1700000050|@ann\n"
    b"lobby||x|y|1|2|z\nnews|r2\r\n",
    "\x04alice|hi \u263a|Alice|20|10\nbob|hello\n|orphan\n".encode("utf-8"),
    b"\x05pending:1\n id \n\n" + b"f" * 64 + b"\n",
    b"\x05a\r\r\r\nb\r\r\n\r\r\nc\rd\n",
    b"\x06" + b"a" * 64 + b"\n\n  Lobby \nLOBBY\r\nnews\n",
    b"\x06|orphan\nnews|\n\tLobby\t|\nlobby \n",
    b"\x03lobby|r1|text|Ann|5|4|@|@|@ann\nnews|r2|t|n|1|1|\r|x\n",
    b"\x07dm 1 1 400 300 1 alice\ndm 5000 -70 100 80 0 bob\nmsg 10 20 30\n"
    b"thread 1 2 400 300 1 " + b"c" * 64 + b"\nthreads\t7  8\t400 300 1 extra words\r\n"
    b"main 10 10 500 400 3\ncontacts -2000 5 900 700 1 \xe9key\n",
])

script = "76a9147680adec8eabcabac676be9e83854ade0bd22cdb88ac"


def srv_message(records):
    def name(dotted):
        out = b""
        for label in dotted.split("."):
            out += bytes([len(label)]) + label.encode()
        return out + b"\x00"
    m = b"\x12\x34\x81\x80\x00\x01" + len(records).to_bytes(2, "big") + b"\x00\x00\x00\x00"
    m += name("_bsvalias._tcp.x.test") + b"\x00\x21\x00\x01"
    for priority, port, target in records:
        rdata = priority.to_bytes(2, "big") + b"\x00\x00" + port.to_bytes(2, "big") + name(target)
        m += b"\xc0\x0c\x00\x21\x00\x01\x00\x00\x0e\x10" + len(rdata).to_bytes(2, "big") + rdata
    return m


write("paymail_answers",
      [b"\x00" + json.dumps(a).encode() for a in [
          {"outputs": [{"script": script, "satoshis": 1000}], "reference": "r"},
          {"outputs": [{"script": script, "satoshis": 400}, {"script": script, "satoshis": 600.5}]},
          {"output": script}, {"address": "1BoatSLRHtKNngkdXEeobR76b53LETtpyT"},
          {"outputs": [{"script": "6a00", "satoshis": "1"}] * 21}]] +
      [b"\x01" + srv_message([(10, 443, "Pay.X.Test"), (5, 443, "b.x.test"), (1, 8443, "c.x.test")]),
       b"\x01" + srv_message([(0, 443, "10.0.0.1")])] +
      [b"\x02" + json.dumps({"2a40af698840": "https://pay.example.com/p2p/{alias}@{domain.tld}",
                             "paymentDestination": "https://me@example.com/{alias}",
                             "5f1323cddf31": 7}).encode()] +
      [b"\x03" + t.encode() for t in ['{"error":"alias reserved"}', "<html>", '{"error":5}']] +
      [b"\x04" + json.dumps(p).encode() for p in [
          {"ord": "a_0"}, {"avatar": "https://ordinals.gorillapool.io/content/c_0"}, []]])


hold = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa_0"
write("reserve_files",
      [bytes([0]) + json.dumps({"reserves": [{"utxo": hold.upper().replace("_", ":"), "listing": "L",
                                              "exp": 5}]}).encode(),
       bytes([1]) + json.dumps({"reserves": [{"pic_utxo": hold, "cert_utxo": "c_1", "exp": 0,
                                              "price_sats": 1.5, "spot": 2}, 7]}).encode(),
       bytes([2]) + json.dumps({"holds": [{"utxo": hold, "sats": 10, "trade": "t", "memo": "m"}],
                                "v": 2}).encode(),
       bytes([3]) + json.dumps({"uses": [{"id": "u", "raw": "00", "inputs": [hold, 5],
                                          "copied": True}]}).encode(),
       bytes([2]) + b'{"holds":[{"utxo":42}]}', bytes([0]) + b'{"reserves":'])
snapshot_msg = {"id": "a" * 64, "ty": "message", "tx": "hi", "who": "Alice", "h": "alice",
                "loc": "lobby", "root": "", "to": "", "nt": "", "ts": 1700000000}
snapshot_doc = {"channel": "Lobby", "count": 1, "exported_ts": 1, "exporter": "bob",
                "kind": "velkonode-channel-snapshot", "max_ts": 1700000000, "min_ts": 1700000000,
                "msg": [snapshot_msg], "note": "Honor-system local cache. Not a chain proof.",
                "unverified": True, "v": 1}
identity_cert = {"protocol": "VN-Identity", "type": "id_issue", "location": "ident",
                 "house": "Corvel Org", "kind": "id_addr", "subject": "02" + "b" * 64,
                 "cty_sub": "x", "cty_arc": ["y", 5], "street_arc": "z", "ref_chk": "c",
                 "seal": "0" * 64, "ts": "1700000000"}
write("snapshot_identity",
      [b"\x00" + json.dumps(d, sort_keys=True).encode() for d in [
          snapshot_doc, {**snapshot_doc, "msg": [{**snapshot_msg, "ts": "x"}]},
          {**snapshot_doc, "count": 9}, {**snapshot_doc, "v": 2}]] +
      [b"\x00\xef\xbb\xbf" + json.dumps(snapshot_doc).encode()] +
      [b"\x01" + json.dumps(r).encode() for r in [
          identity_cert, {**identity_cert, "kind": "id_code_sign", "exp": 12.5, "scopes": "s"},
          {"protocol": "VN-Identity", "type": "id_revoke", "origin": "c" * 64 + "_1",
           "kind": "id_bank", "subject": "02" + "b" * 64, "actor": "arch"},
          {"vout": [{"scriptPubKey": {"hex": "006a4c02" + "7b7d"}}]}]] +
      [b"\x02" + json.dumps(a).encode() for a in [
          {"spent": False, "address": "1BoatSLRHtKNngkdXEeobR76b53LETtpyT"},
          {"spend": {"txid": "d" * 64}, "owner": "1x"}, "e" * 64,
          {"txids": ["f" * 64, {"tx_hash": "A" * 64}]},
          {"vout": [{"n": "3", "valueSat": 1, "scriptPubKey": {
              "hex": "76a9147680adec8eabcabac676be9e83854ade0bd22cdb88ac",
              "addresses": ["1BoatSLRHtKNngkdXEeobR76b53LETtpyT"]}}], "ts": 9.5}]] +
      [b"\x03006a4d0400deadbeef", b"\x036a4e0100000000", b"\x03zz"])
def wav_file(tag=1, channels=1, rate=22050, bits=16, data=b"\x01\x00" * 8, claim=None):
    fmt = (tag.to_bytes(2, "little") + channels.to_bytes(2, "little") + rate.to_bytes(4, "little")
           + (rate * channels * 2).to_bytes(4, "little") + (channels * 2).to_bytes(2, "little")
           + bits.to_bytes(2, "little"))
    body = (b"WAVEfmt " + (16).to_bytes(4, "little") + fmt + b"LIST\x03\x00\x00\x00abc\x00"
            + b"data" + (claim if claim is not None else len(data)).to_bytes(4, "little") + data)
    return b"RIFF" + len(body).to_bytes(4, "little") + body


write("web_views",
      [b"\x00" + w for w in [wav_file(), wav_file(channels=2, rate=44100), wav_file(bits=8),
                             wav_file(claim=4000), wav_file(rate=8000, data=b"\xff\x7f" * 20)]] +
      [b"\x01" + t.encode() for t in [
          '<title>A &amp; B</title><meta property="og:title" content="T">',
          "<meta content='X' property=\"og:image\"><meta name='twitter:description' content='d'>",
          '{"name":"n","text":"a\\u00e9b\\n","m":"https://v/a.mp4"}', "<title", "<meta property='og:title'"]] +
      [b"\x02" + t.encode() for t in [
          '<b id="VN-version"> 3.004 </b>', "<b id='VN-version'>10.5</b>", "<i id=VN-version>7",
          '<b id="VN-version">100001.0</b>']] +
      [b"\x03" + t.encode() for t in ["100 5\n  200\t7\n0 3\n5 -2\nabc\n", " " * 130 + "\n400 1"]])


# The direct JSON reader, compared with the bounded nlohmann parser: records,
# and the corners where a hand-written reader is most likely to differ.
write("json_direct", [r["record"] for r in signed[:4]] + [d["tx"] for d in documents[:3]] +
      [b"\xef\xbb\xbf{\"a\":1}", b"\xef\xbb{}", b"{\"a\":1}\x00garbage", b"\x00{}", b"[1,\x00]",
       "18446744073709551615", "18446744073709551616", "-9223372036854775808",
       "-9223372036854775809", "-0", "0", "01", "1.", ".5", "-", "1e", "1E+2", "1e-400",
       "1e309", "[1.5e308,-2.2250738585072014e-308]", '"\\ud83d\\ude00\\u00e9\\/\\b\\f\\n\\r\\t"',
       '"\\ud83d"', '"\\ude00"', '"\\ud83d\\u0041"', '"\\u00G0"', '"\\x"',
       b'"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"', b'"\xc0\xaf"', b'"\xed\xa0\x80"',
       b'"\xf4\x90\x80\x80"', b'"\xe0\x9f\x80"', b'"\x7f"', b'"\x1f"', b'"\xc3"',
       '{"a":1,"a":[2]}', '{"a":1,}', "[1,]", "[1 2]", '{"a" 1}', "tru", "nulls", " \t\r\n7 \n",
       "[" * 64 + "]" * 64, "[" * 65 + "]" * 65, '{"a":' * 64 + "1" + "}" * 64])
