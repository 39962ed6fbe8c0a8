#!/usr/bin/env node
// Puts another user's chat message into a running fake network by hand, for
// trying VNS against it: registers the sender's identity key in the fake's
// PKI, then injects a paid, signed channel message (or, with --to-words, a
// direct message for the wallet of those words). Prints the txid.
//   node tests/support/inject_chat.mjs <control URL> [--from alice]
//        [--channel lobby] [--text "hello"] [--to bob --to-words "<12 words>"]
import { parseArgs } from 'node:util'
import { channelMessage, directMessage, injectRecord, testUser, walletEncryptionPub } from '../scenarios/lib/chat_records.mjs'
import { controlClient } from '../scenarios/lib/fakenet.mjs'
import { protocolAddresses } from '../fakenet/lib/settings.mjs'

const { values, positionals } = parseArgs({
  allowPositionals: true,
  options: {
    from: { type: 'string', default: 'alice' },
    channel: { type: 'string', default: 'lobby' },
    text: { type: 'string', default: 'hello from the fake network' },
    to: { type: 'string' },
    'to-words': { type: 'string' }
  }
})
if (positionals.length !== 1) {
  process.stderr.write('usage: inject_chat.mjs <control URL> [--from H] [--channel C] [--text T] [--to H --to-words W]\n')
  process.exit(2)
}

const control = controlClient(positionals[0].replace(/\/$/, ''))
const sender = testUser(values.from)
await control.setPki(sender.handle, sender.identityPub)
// The fake's protocol addresses are fixed, so they can be named here.
const addresses = protocolAddresses()
let txid
if (values.to) {
  if (!values['to-words']) throw new Error('--to needs --to-words (the recipient wallet\'s words)')
  const record = directMessage(sender, { to: values.to, toEncPub: walletEncryptionPub(values['to-words']), text: values.text })
  txid = await injectRecord(control, [addresses.dm[0]], record)
} else {
  txid = await injectRecord(control, [addresses.parlo[0]], channelMessage(sender, { text: values.text, location: values.channel }))
}
process.stdout.write(`${txid}\n`)
