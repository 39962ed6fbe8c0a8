// Paymail receivers (base "/paymail"): POST /paymail/receive/{name} takes a
// bsvalias receive-transaction body {"hex", "metadata": {"note", "pubkey",
// "sender", "signature"}, "reference"}, checks that the hex is a transaction,
// verifies the signature (Bitcoin Signed Message over the txid text, compact
// Base64) with @bsv/sdk, and records the delivery. It answers {"txid","note"}
// as a receiver host does. The control route GET /__control/paymail/received
// lists what every receiver was sent, oldest first.
import { BSM, PublicKey, Signature, Utils } from '@bsv/sdk'
import { HttpError, readJson, sendJson } from '../lib/http.mjs'
import { parseTxHex, txidOf } from '../lib/rawtx.mjs'

export class PaymailInbox {
  constructor () {
    this.deliveries = []
  }
}

// True when `signature` (compact Base64) signs the txid text with `pubkey` (hex).
function signatureValid (txid, signature, pubkey) {
  try {
    const sig = Signature.fromCompact(signature, 'base64')
    return BSM.verify(Utils.toArray(txid, 'utf8'), sig, PublicKey.fromString(pubkey))
  } catch {
    return false
  }
}

function txidOfHex (hex) {
  try {
    parseTxHex(hex)
    return txidOf(Buffer.from(hex, 'hex'))
  } catch {
    return null
  }
}

// Takes one receive-transaction body for `name` into the inbox and answers
// as a receiver host does.
export async function receiveTransaction (paymail, req, res, name) {
  const body = await readJson(req, () => new HttpError(400, { error: 'body must be JSON' }))
  const meta = body?.metadata ?? {}
  if (typeof body?.hex !== 'string' || typeof body?.reference !== 'string') {
    throw new HttpError(400, { error: 'hex and reference required' })
  }
  const txid = txidOfHex(body.hex)
  if (txid === null) throw new HttpError(400, { error: 'hex is not a transaction' })
  paymail.deliveries.push({
    name,
    txid,
    reference: body.reference,
    note: meta.note ?? null,
    sender: meta.sender ?? null,
    pubkey: meta.pubkey ?? null,
    signatureValid: signatureValid(txid, meta.signature ?? '', meta.pubkey ?? ''),
    body
  })
  sendJson(res, 200, { txid, note: 'received' })
}

export function paymailRoutes ({ paymail }) {
  return [
    {
      method: 'POST',
      pattern: /^\/paymail\/receive\/(?<name>[^/]+)$/,
      name: 'paymail.receive',
      handle: (req, res, p) => receiveTransaction(paymail, req, res, p.name)
    }
  ]
}

export function paymailControlRoutes (app) {
  return [
    {
      method: 'GET',
      pattern: /^\/__control\/paymail\/received$/,
      name: null,
      handle: (req, res) => sendJson(res, 200, { deliveries: app.world().paymail.deliveries })
    }
  ]
}
