#!/usr/bin/env node
// Puts admin and ban records into a running fake network as other users'
// nodes write them: signed with @bsv/sdk by each signer's identity key (which
// is published in the fake's PKI), paid to their protocol address and injected
// into the ledger. Usage:
//   node inject_governance.mjs <fake base URL>   (JSON on standard input)
// Input: [{"address", "signer", "record": {"type", "channel", "handle",
// "actor", "ts", "join_fee"?}}, ...]. Output: one JSON line of txids in order.
import { createRequire } from 'node:module'
import { injectRecord, signingPreimage, testUser } from '../../scenarios/lib/chat_records.mjs'
import { controlClient } from '../../scenarios/lib/fakenet.mjs'

const require = createRequire(new URL('../../fakenet/package.json', import.meta.url))
const { BSM, Utils } = require('@bsv/sdk')

const control = controlClient(`${process.argv[2]}/__control`)
let input = ''
for await (const chunk of process.stdin) input += chunk
const txids = []
for (const { address, signer, record } of JSON.parse(input)) {
  const user = testUser(signer)
  await control.setPki(user.handle, user.identityPub)
  const signed = { protocol: 'ZPT-Parlo', ...record, pubkey: user.identityPub }
  signed.sig = BSM.sign(Utils.toArray(signingPreimage(signed), 'utf8'), user.identity)
  txids.push(await injectRecord(control, [address], signed))
}
process.stdout.write(JSON.stringify(txids) + '\n')
