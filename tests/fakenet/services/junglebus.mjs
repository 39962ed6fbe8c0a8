// JungleBus REST (origin "/junglebus"): subscription tokens and their refresh,
// a transaction by id and an address's confirmed transactions. Data requests
// need a live token in the "token" header and answer 401 without one. Also
// builds JungleBus's transaction document, which the live feed publishes too.
import { randomBytes } from 'node:crypto'
import { HttpError, readJson, sendJson } from '../lib/http.mjs'
import { isTxid } from '../lib/rawtx.mjs'
import { hash160FromAddress, scriptType } from '../lib/script.mjs'

export class TokenStore {
  constructor () {
    this.tokens = new Map() // token -> subscription id
  }

  issue (subscriptionId) {
    const token = randomBytes(24).toString('base64url')
    this.tokens.set(token, subscriptionId)
    return token
  }

  valid (token) {
    return typeof token === 'string' && this.tokens.has(token)
  }

  subscriptionOf (token) {
    return this.tokens.get(token)
  }

  expireAll () {
    this.tokens.clear()
  }
}

// JungleBus's transaction document: raw bytes as base64 plus block and index fields.
export function junglebusTxJson (entry) {
  return {
    id: entry.txid,
    transaction: Buffer.from(entry.tx.raw).toString('base64'),
    block_hash: entry.block?.hash ?? '',
    block_height: entry.block?.height ?? 0,
    block_time: entry.block?.time ?? 0,
    block_index: entry.block?.index ?? 0,
    addresses: entry.addresses,
    inputs: [],
    outputs: [],
    input_types: [],
    output_types: [...new Set(entry.tx.outputs.map(o => scriptType(o.script)))],
    contexts: [],
    sub_contexts: [],
    data: [],
    merkle_proof: null
  }
}

const unauthorized = () => new HttpError(401, { error: 'unauthorized' })

export function junglebusRoutes ({ ledger, tokens }) {
  const requireToken = req => {
    if (!tokens.valid(req.headers.token)) throw unauthorized()
  }
  return [
    {
      method: 'POST',
      pattern: /^\/junglebus\/v1\/user\/subscription-token$/,
      name: 'junglebus.token',
      handle: async (req, res) => {
        const body = await readJson(req, () => new HttpError(400, { error: 'invalid request body' }))
        if (typeof body?.id !== 'string' || body.id === '') throw new HttpError(400, { error: 'subscription id required' })
        sendJson(res, 200, { token: tokens.issue(body.id) })
      }
    },
    {
      method: 'GET',
      pattern: /^\/junglebus\/v1\/user\/refresh-token$/,
      name: 'junglebus.refresh',
      handle: (req, res) => {
        requireToken(req)
        sendJson(res, 200, { token: tokens.issue(tokens.subscriptionOf(req.headers.token)) })
      }
    },
    {
      method: 'GET',
      pattern: /^\/junglebus\/v1\/transaction\/get\/(?<txid>[^/]+)$/,
      name: 'junglebus.tx',
      handle: (req, res, p) => {
        requireToken(req)
        const entry = isTxid(p.txid) ? ledger.tx(p.txid.toLowerCase()) : undefined
        if (!entry) throw new HttpError(404, { error: 'transaction not found' })
        sendJson(res, 200, junglebusTxJson(entry))
      }
    },
    {
      method: 'GET',
      pattern: /^\/junglebus\/v1\/address\/get\/(?<address>[^/]+)$/,
      name: 'junglebus.address',
      handle: (req, res, p) => {
        requireToken(req)
        if (hash160FromAddress(p.address) === null) throw new HttpError(400, { error: 'invalid address' })
        const mined = ledger.txidsOf(p.address).map(txid => ledger.tx(txid)).filter(e => e.block !== null)
        sendJson(res, 200, mined.map(e => ({
          id: `${p.address}:${e.txid}`,
          address: p.address,
          transaction_id: e.txid,
          block_hash: e.block.hash,
          block_height: e.block.height,
          block_time: e.block.time,
          block_index: e.block.index
        })))
      }
    }
  ]
}
