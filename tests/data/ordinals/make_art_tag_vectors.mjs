// Writes art_tag_vectors.json: art tags sealed with Node's own AES-256-GCM
// under SHA-256 of the built-in art-tag label, with fixed IVs, as known
// answers for the node's decryption. Run from tests/: node data/ordinals/make_art_tag_vectors.mjs
import { createCipheriv, createHash } from 'node:crypto'
import { writeFileSync } from 'node:fs'

const label = 'VelkoArtTag-1'
const key = createHash('sha256').update(label, 'utf8').digest()
const seal = (ivHex, plain, k = key) => {
  const cipher = createCipheriv('aes-256-gcm', k, Buffer.from(ivHex, 'hex'))
  const body = Buffer.concat([cipher.update(Buffer.from(plain, 'utf8')), cipher.final()])
  return ivHex + cipher.getAuthTag().toString('hex') + body.toString('hex')
}
const other = createHash('sha256').update('VelkoArtTag-2', 'utf8').digest()
const vectors = {
  label,
  key: key.toString('hex'),
  cases: [
    { name: 'Artwork', hex: seal('000102030405060708090a0b', 'Artwork'), plain: 'Artwork' },
    { name: 'Certificate', hex: seal('a1a2a3a4a5a6a7a8a9aaabac', 'Certificate'), plain: 'Certificate' },
    { name: 'empty ciphertext', hex: seal('ffffffffffffffffffffffff', ''), plain: '' },
    { name: 'other text', hex: seal('0c0b0a090807060504030201', 'Sketch #4'), plain: 'Sketch #4' },
    { name: 'sealed under another label', hex: seal('000102030405060708090a0b', 'Artwork', other), plain: '' }
  ]
}
writeFileSync(new URL('./art_tag_vectors.json', import.meta.url), JSON.stringify(vectors, null, 1) + '\n')
