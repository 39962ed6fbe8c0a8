// GorillaPool ARC (API base "/arc"): POST /v1/tx takes a transaction as JSON
// {"rawTx"}, as plain hex text or as raw bytes, plain or extended format, and
// answers ARC's TransactionResponse or its problem-details error; GET
// /v1/tx/{txid} answers the transaction's status. ARC remembers the double-spend
// attempts it was sent, so their status reads DOUBLE_SPEND_ATTEMPTED later. A
// status set through the control API wins over what the ledger says, and the
// control API can queue the txStatus the next broadcasts answer, or an
// accepting answer whose transaction is later refused.
import { HttpError, readBody, sendJson } from '../lib/http.mjs'
import { isTxid, parseTxHex, TxDecodeError } from '../lib/rawtx.mjs'

const ERROR_TYPES = 'https://bitcoin-sv.github.io/arc/#/errors?id=_'

// Every txStatus of ARC's TransactionDetails schema, in its lifecycle order.
export const ARC_TX_STATUSES = [
  'UNKNOWN', 'QUEUED', 'RECEIVED', 'STORED', 'ANNOUNCED_TO_NETWORK', 'REQUESTED_BY_NETWORK',
  'SENT_TO_NETWORK', 'ACCEPTED_BY_NETWORK', 'SEEN_IN_ORPHAN_MEMPOOL', 'SEEN_ON_NETWORK',
  'DOUBLE_SPEND_ATTEMPTED', 'REJECTED', 'MINED_IN_STALE_BLOCK', 'MINED'
]

// The statuses under which ARC does not hold the transaction: it is neither
// stored nor passed on to the network, so the ledger never sees it.
export const NOT_HELD = new Set(['UNKNOWN', 'REJECTED', 'DOUBLE_SPEND_ATTEMPTED'])

// Where a transaction ARC first answered for can end up without being mined:
// ARC answers a broadcast with the status reached within its wait, and the
// network's refusal shows only in the status asked for afterwards.
export const LATER_REFUSALS = ['REJECTED', 'DOUBLE_SPEND_ATTEMPTED', 'SEEN_IN_ORPHAN_MEMPOOL']

const ERRORS = {
  400: ['Bad request', 'The request seems to be malformed and cannot be processed'],
  404: ['Not found', 'The requested resource could not be found'],
  460: ['Not extended format', 'Transaction is not in extended format, missing input scripts'],
  461: ['Malformed transaction', 'Transaction is malformed and cannot be processed'],
  462: ['Invalid inputs', 'Transaction is invalid because the inputs are non-existent or spent'],
  463: ['Malformed transaction', 'Transaction is malformed and cannot be processed'],
  464: ['Invalid outputs', 'Transaction is invalid because the outputs are non-existent or invalid'],
  465: ['Fee too low', 'Fees are too low']
}

function arcError (status, extraInfo, txid = null) {
  const [title, detail] = ERRORS[status]
  return new HttpError(status, { detail, extraInfo, instance: null, status, title, txid, type: ERROR_TYPES + status })
}

function statusBody (ledger, txid, txStatus, extra = {}) {
  const entry = ledger.tx(txid)
  return {
    blockHash: entry?.block?.hash ?? '',
    blockHeight: entry?.block?.height ?? 0,
    extraInfo: '',
    merklePath: '',
    timestamp: new Date().toISOString(),
    txStatus,
    txid,
    ...extra
  }
}

function knownStatus (ledger, txid) {
  return ledger.isConfirmed(txid) ? 'MINED' : 'SEEN_ON_NETWORK'
}

// The body's transaction hex: {"rawTx"} for JSON, the text itself for
// text/plain, hex of the bytes for application/octet-stream.
async function rawTxHex (req) {
  const body = await readBody(req)
  const type = (req.headers['content-type'] ?? '').toLowerCase()
  if (type.startsWith('application/octet-stream')) return body.toString('hex')
  if (type.startsWith('text/plain')) return body.toString('utf8').trim()
  let doc
  try {
    doc = JSON.parse(body.toString('utf8'))
  } catch (e) {
    throw arcError(400, `error parsing transaction from request: ${e.message}`)
  }
  if (typeof doc?.rawTx !== 'string') throw arcError(400, 'error parsing transaction from request: no rawTx')
  return doc.rawTx
}

function txidOfHex (hex) {
  try {
    return parseTxHex(hex).txid
  } catch (e) {
    if (e instanceof TxDecodeError) throw arcError(400, `error parsing transaction from request: ${e.message}`)
    throw e
  }
}

export function arcRoutes ({ ledger, arcStatuses, arcNextStatuses }) {
  const doubleSpends = new Map() // txid -> competing txids
  const reply = (res, txid, txStatus, extra) => sendJson(res, 200, { status: 200, title: 'OK', ...statusBody(ledger, txid, txStatus, extra) })

  const refuse = (res, v) => {
    switch (v.code) {
      case 'decode': throw arcError(400, `error parsing transaction from request: ${v.detail}`)
      case 'already-known': return reply(res, v.txid, knownStatus(ledger, v.txid))
      case 'mempool-conflict':
        doubleSpends.set(v.txid, [v.competingTxid])
        return reply(res, v.txid, 'DOUBLE_SPEND_ATTEMPTED', { competingTxs: [v.competingTxid] })
      case 'missing-inputs':
        if (!v.parentKnown) throw arcError(460, 'arc error 460: parent transaction not found', v.txid)
        // The node reports missing inputs for a coin spent in a block as for
        // a parent it has not seen, and ARC answers that as an orphan.
        return reply(res, v.txid, 'SEEN_IN_ORPHAN_MEMPOOL', { extraInfo: 'Missing inputs' })
      case 'script': throw arcError(461, `arc error 461: script verification failed for input ${v.input}: ${v.reason}`, v.txid)
      case 'vin-empty':
      case 'inputs-duplicate': throw arcError(462, `arc error 462: transaction inputs are invalid (${v.code})`, v.txid)
      case 'dust': throw arcError(464, `arc error 464: transaction output ${v.vout} satoshis is invalid`, v.txid)
      case 'vout-empty':
      case 'vout-toolarge': throw arcError(464, `arc error 464: transaction outputs are invalid (${v.code})`, v.txid)
      case 'in-belowout':
        throw arcError(465, `arc error 465: transaction input satoshis is less than output satoshis: ${v.totalIn} < ${v.totalOut}`, v.txid)
      case 'fee':
        throw arcError(465, `arc error 465: transaction fee is too low\nminimum expected fee: ${v.needed}, actual fee: ${v.fee}`, v.txid)
      default: throw arcError(463, `arc error 463: ${v.code}`, v.txid)
    }
  }

  return [
    {
      method: 'POST',
      pattern: /^\/arc\/v1\/tx$/,
      name: 'arc.broadcast',
      handle: async (req, res) => {
        const hex = await rawTxHex(req)
        const queued = arcNextStatuses.shift()
        if (queued && (NOT_HELD.has(queued.txStatus) || queued.later)) {
          const txid = txidOfHex(hex)
          // Refused after the answer: the ledger never takes it, and from
          // now on its status is the refusal.
          if (queued.later) arcStatuses.set(txid, { txStatus: queued.later, extraInfo: '' })
          return reply(res, txid, queued.txStatus, { extraInfo: queued.extraInfo })
        }
        const result = ledger.submit(hex, 'arc')
        if (!result.ok) return refuse(res, result.verdict)
        reply(res, result.entry.txid, queued?.txStatus ?? 'SEEN_ON_NETWORK', { extraInfo: queued?.extraInfo ?? '' })
      }
    },
    {
      method: 'GET',
      pattern: /^\/arc\/v1\/tx\/(?<txid>[^/]+)$/,
      name: 'arc.status',
      handle: (req, res, p) => {
        const txid = isTxid(p.txid) ? p.txid.toLowerCase() : ''
        const set = arcStatuses.get(txid)
        if (set) return sendJson(res, 200, statusBody(ledger, txid, set.txStatus, { extraInfo: set.extraInfo }))
        if (ledger.hasTx(txid)) return sendJson(res, 200, statusBody(ledger, txid, knownStatus(ledger, txid)))
        if (doubleSpends.has(txid)) {
          return sendJson(res, 200, statusBody(ledger, txid, 'DOUBLE_SPEND_ATTEMPTED', { competingTxs: doubleSpends.get(txid) }))
        }
        throw arcError(404, 'transaction not found', p.txid)
      }
    }
  ]
}
