// Writes signed_records.json: records signed by @bsv/sdk (an independent
// implementation), each with its signed text written out by hand, so the C++
// checks are tested against signatures they did not make.
// Run from the repository root: node tests/data/messaging/make_signed_records.mjs
import { writeFileSync } from 'node:fs'
import { BSM, BigNumber, ECDSA, Hash, PrivateKey, Utils } from '../../fakenet/node_modules/@bsv/sdk/dist/esm/mod.js'

const keys = {
  alice: PrivateKey.fromHex('a11ce0000000000000000000000000000000000000000000000000000000a11c'),
  bob: PrivateKey.fromHex('b0b0000000000000000000000000000000000000000000000000000000000b0b')
}
const N = new BigNumber('fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141', 16)

const rs = sig => [...sig.r.toArray('be', 32), ...sig.s.toArray('be', 32)]

// digest: "bsm" (65-byte compact, as BSM.sign gives it), "bsm64" (r||s only),
// "bsm-high-s" (r||(n-s)), "sha256" and "sha256d" (r||s over those digests).
function sign (text, key, digest) {
  const msg = Utils.toArray(text, 'utf8')
  if (digest === 'bsm') return BSM.sign(msg, key)
  if (digest === 'sha256' || digest === 'sha256d') {
    const h = digest === 'sha256' ? Hash.sha256(msg) : Hash.hash256(msg)
    return Utils.toBase64(rs(ECDSA.sign(new BigNumber(h), key, true)))
  }
  const sig = BSM.sign(msg, key, 'raw')
  if (digest === 'bsm-high-s') sig.s = N.sub(sig.s)
  return Utils.toBase64(rs(sig))
}

const cases = [
  { name: 'channel message', signer: 'alice', digest: 'bsm',
    record: { protocol: 'ZPT-Parlo', type: 'message', channel: 'General', handle: 'alice', actor: '@Alice', ts: 1700000000, pmessage: 'hello world' },
    preimage: 'VN1|message|general|alice|alice|1700000000|b94d27b9934d3e08a52e52d7da7dabfac484efe37a5380ee9088f7ace2efcde9' },
  { name: 'whisper without channel', signer: 'alice', digest: 'bsm',
    record: { protocol: 'ZPT-Parlo', type: 'whisper', handle: 'alice', actor: 'alice', ts: 1700000001, enc_pub: '02AB' },
    preimage: 'VN1|whisper||alice|alice|1700000001|02ab' },
  { name: 'reaction', signer: 'alice', digest: 'bsm64',
    record: { protocol: 'ZPT-Parlo', type: 'react', channel: 'General', handle: 'alice', actor: 'alice', ts: 1700000002, root: 'ABCD', emoji: '\u{1F525}' },
    preimage: 'VN1|react|general|alice|alice|1700000002|abcd|\u{1F525}' },
  { name: 'ban record signed by another actor', signer: 'bob', digest: 'bsm',
    record: { protocol: 'ZPT-Parlo', type: 'ban', channel: 'Lobby', handle: 'alice', actor: 'bob', ts: 1700000003 },
    preimage: 'VN1|ban|lobby|alice|bob|1700000003|' },
  { name: 'single SHA-256 signature', signer: 'alice', digest: 'sha256',
    record: { protocol: 'VN-Art', type: 'art_hide', channel: 'art', handle: 'alice', actor: 'alice', ts: 1700000004, spot: 'S1', pic: 'P', cert: 'C' },
    preimage: 'VN1|art_hide|art|alice|alice|1700000004|s1|p|c|1700000004' },
  { name: 'double SHA-256 signature', signer: 'alice', digest: 'sha256d',
    record: { protocol: 'VN-Identity', type: 'id_revoke', channel: 'id', handle: 'alice', actor: 'alice', ts: 1700000005, origin: 'O1', kind: 'KYC', subject: 'S' },
    preimage: 'VN1|id_revoke|id|alice|alice|1700000005|o1|kyc|s' },
  { name: 'high s value', signer: 'alice', digest: 'bsm-high-s',
    record: { protocol: 'ZPT-Parlo', type: 'message', channel: 'General', handle: 'alice', actor: 'alice', ts: 1700000006, pmessage1: 'hello', pmessage2: ' world' },
    preimage: 'VN1|message|general|alice|alice|1700000006|b94d27b9934d3e08a52e52d7da7dabfac484efe37a5380ee9088f7ace2efcde9' },
  { name: 'uncompressed public key', signer: 'alice', digest: 'bsm', uncompressed: true,
    record: { protocol: 'ZPT-Parlo', type: 'channel_join', channel: 'Lobby', handle: 'alice', actor: 'alice', ts: 1700000007 },
    preimage: 'VN1|channel_join|lobby|alice|alice|1700000007|' },
  { name: 'web gate', signer: 'alice', digest: 'bsm',
    record: { type: 'web_gate', handle: '@Alice', origin: 'https://shop.example', path: '/buy', message: 'Pay 5', nonce: 'n-1' },
    preimage: 'VN1|web_gate|alice|https://shop.example|/buy|Pay 5|n-1' },
  { name: 'trading record without paymail', signer: 'alice', digest: 'bsm',
    record: { protocol: 'VN-VelTrade', type: 'vt_offer', location: 'veltrade', handle: 'alice', actor: 'alice', ts: 1700000010, id: 'T1', sats: 1000, blob: 'x' },
    preimage: 'VN1|vt_offer|veltrade|alice|alice|1700000010|T1||1000|0|||||0|||0|2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881' },
  { name: 'trading record with paymail', signer: 'alice', digest: 'bsm',
    record: { protocol: 'VN-VelTrade', type: 'vt_offer', location: 'veltrade', handle: 'alice', actor: 'alice', paymail: 'alice@fakenet.test', ts: 1700000011, id: 'T2', sats: 1000, blob: 'x' },
    preimage: 'VN1|vt_offer|veltrade|alice|alice|1700000011|T2||1000|0|||||0|||0|2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881' },
  { name: 'app record', signer: 'alice', digest: 'bsm',
    record: { protocol: 'my-app_1', location: 'app', type: 'vote', handle: 'alice', actor: 'alice', ts: 1700000020, fields: { a: '1' } },
    preimage: 'VN1|vote|app|alice|alice|1700000020|my-app_1|vote|a=1||0' },
  // A good signature by alice on a message that speaks for bob: a message
  // counts only from the handle that signed it.
  { name: 'message for another handle signed by its actor', signer: 'alice', digest: 'bsm', trust: 'rejected',
    record: { protocol: 'ZPT-Parlo', type: 'message', channel: 'General', handle: 'bob', actor: 'alice', ts: 1700000030, pmessage: 'hello world' },
    preimage: 'VN1|message|general|bob|alice|1700000030|b94d27b9934d3e08a52e52d7da7dabfac484efe37a5380ee9088f7ace2efcde9' }
]

const out = {
  keys: Object.fromEntries(Object.entries(keys).map(([h, k]) => [h, {
    pubkey: k.toPublicKey().toString(),
    pubkey_uncompressed: Utils.toHex(k.toPublicKey().encode(false))
  }])),
  records: cases.map(c => {
    const key = keys[c.signer]
    const pub = c.uncompressed ? Utils.toHex(key.toPublicKey().encode(false)) : key.toPublicKey().toString()
    return {
      name: c.name,
      signer: c.signer,
      digest: c.digest,
      preimage: c.preimage,
      ...(c.trust ? { trust: c.trust } : {}),
      record: { ...c.record, pubkey: pub, sig: sign(c.preimage, key, c.digest) }
    }
  })
}
writeFileSync(new URL('./signed_records.json', import.meta.url), JSON.stringify(out, null, 2) + '\n')
