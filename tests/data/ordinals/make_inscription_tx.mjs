// Writes inscription_tx.json: a signed transaction built with @bsv/sdk whose
// output 0 is a 1-satoshi pay-to-public-key-hash lock followed by a text
// inscription envelope with MAP-style metadata, and whose output 1 is plain
// change. Run from tests/: node data/ordinals/make_inscription_tx.mjs
import { createRequire } from 'node:module'
import { writeFileSync } from 'node:fs'

const require = createRequire(new URL('../../fakenet/package.json', import.meta.url))
const { LockingScript, P2PKH, PrivateKey, Transaction, Utils } = require('@bsv/sdk')

const key = PrivateKey.fromString('11'.repeat(32), 'hex')
const owner = key.toAddress()
const source = new Transaction()
source.addOutput({ satoshis: 5000, lockingScript: new P2PKH().lock(owner) })

const push = bytes => {
  if (bytes.length <= 75) return [bytes.length, ...bytes]
  if (bytes.length <= 255) return [0x4c, bytes.length, ...bytes]
  return [0x4d, bytes.length & 0xff, bytes.length >> 8, ...bytes]
}
const text = s => Array.from(Buffer.from(s, 'utf8'))
const contentType = 'text/plain;charset=utf-8'
const content = 'Hello from a real inscription, with a body long enough to need PUSHDATA1: ' + 'x'.repeat(10)
const metadata = '{"app":"test","name":"Greeting card"}'
const envelope = [0x00, 0x63, ...push(text('ord')), 0x51, ...push(text(contentType)),
  0x55, ...push(text(metadata)), 0x00, ...push(text(content)), 0x68]
const lock = new P2PKH().lock(owner).toBinary()
const script = LockingScript.fromBinary([...lock, ...envelope])

const tx = new Transaction()
tx.addInput({ sourceTransaction: source, sourceOutputIndex: 0, unlockingScriptTemplate: new P2PKH().unlock(key) })
tx.addOutput({ satoshis: 1, lockingScript: script })
tx.addOutput({ satoshis: 4000, lockingScript: new P2PKH().lock(owner) })
await tx.sign()

const fixture = {
  hex: tx.toHex(),
  txid: tx.id('hex'),
  owner_address: owner,
  owner_hash160: Utils.toHex(key.toPublicKey().toHash()),
  content_type: contentType,
  content,
  metadata,
  outputs: [{ sats: 1, script: script.toHex() }, { sats: 4000 }]
}
writeFileSync(new URL('./inscription_tx.json', import.meta.url), JSON.stringify(fixture, null, 1) + '\n')
