// The one in-memory chain every fake service reads: transactions, their
// outputs and who spent them, the mempool, blocks mined on command, and the
// indexes by address and by OP_RETURN. Only `submit` adds a transaction from
// outside, and it runs the node's checks first; the "tx" event tells the live
// feed about each accepted transaction, in acceptance order.
import { EventEmitter } from 'node:events'
import { parseTx, parseTxHex, sha256d, TxDecodeError } from './rawtx.mjs'
import { checkTransaction } from './validation.mjs'
import { opReturnPushes, ownerAddress } from './script.mjs'

const FIRST_HEIGHT = 880000

function nowSeconds () {
  return Math.floor(Date.now() / 1000)
}

export class Ledger extends EventEmitter {
  constructor ({ minFeePerKb = 1 } = {}) {
    super()
    this.minFeePerKb = minFeePerKb
    this.txs = new Map() // txid -> entry
    this.outputs = new Map() // "txid:vout" -> {txid, vout, satoshis, script, address, spentBy}
    this.txidsByAddress = new Map() // address -> [txid] in acceptance order
    this.outputsByAddress = new Map() // address -> ["txid:vout"]
    this.mempool = [] // txids in acceptance order
    this.blocks = []
    this.sequence = 0
    // address -> ms: mempool transactions of the address stay out of its
    // listings this long after acceptance (the live feed sees them at once).
    this.listingDelays = new Map()
  }

  hasTx (txid) {
    return this.txs.has(txid)
  }

  tx (txid) {
    return this.txs.get(txid)
  }

  output (txid, vout) {
    return this.outputs.get(`${txid}:${vout}`)
  }

  isConfirmed (txid) {
    return this.txs.get(txid)?.block != null
  }

  tipHeight () {
    return this.blocks.length ? this.blocks[this.blocks.length - 1].height : FIRST_HEIGHT - 1
  }

  // Parses and checks raw bytes or hex; {ok: true, entry} or {ok: false, verdict}.
  submit (rawOrHex, source) {
    let tx
    try {
      tx = typeof rawOrHex === 'string' ? parseTxHex(rawOrHex) : parseTx(rawOrHex)
    } catch (e) {
      if (e instanceof TxDecodeError) return { ok: false, verdict: { code: 'decode', detail: e.message } }
      throw e
    }
    const verdict = checkTransaction(this, tx, this.minFeePerKb)
    if (verdict) return { ok: false, verdict: { ...verdict, txid: tx.txid } }
    return { ok: true, entry: this.record(tx, source) }
  }

  // Records a coinbase-like transaction that creates coins from nothing and
  // mines it at once; only the fake itself uses this, for the faucet.
  mint (rawHex) {
    const tx = parseTxHex(rawHex)
    const entry = this.record(tx, 'mint', { spendsNothing: true })
    this.mine()
    return entry
  }

  record (tx, source, { spendsNothing = false } = {}) {
    const entry = {
      txid: tx.txid,
      tx,
      hex: Buffer.from(tx.raw).toString('hex'),
      time: nowSeconds(),
      acceptedMs: Date.now(),
      block: null,
      source,
      seq: this.sequence++
    }
    this.txs.set(tx.txid, entry)
    const touched = new Set()
    if (!spendsNothing) {
      for (const input of tx.inputs) {
        const spent = this.output(input.prevTxid, input.vout)
        spent.spentBy = tx.txid
        if (spent.address) touched.add(spent.address)
      }
    }
    tx.outputs.forEach((out, vout) => {
      const key = `${tx.txid}:${vout}`
      const address = ownerAddress(out.script)
      this.outputs.set(key, { txid: tx.txid, vout, satoshis: out.satoshis, script: out.script, address, spentBy: null })
      if (address) {
        touched.add(address)
        pushTo(this.outputsByAddress, address, key)
      }
    })
    for (const address of touched) pushTo(this.txidsByAddress, address, tx.txid)
    entry.addresses = [...touched]
    this.mempool.push(tx.txid)
    this.emit('tx', entry)
    return entry
  }

  // Mines every mempool transaction into a new block; returns the block.
  mine (time = nowSeconds()) {
    const height = this.tipHeight() + 1
    const prev = this.blocks.length ? this.blocks[this.blocks.length - 1].hash : '00'.repeat(32)
    const hash = Buffer.from(sha256d(Buffer.from(`${prev}:${height}:${this.mempool.join(',')}`))).reverse().toString('hex')
    const block = { height, hash, time, txids: this.mempool }
    block.txids.forEach((txid, index) => { this.txs.get(txid).block = { height, hash, time, index } })
    this.blocks.push(block)
    this.mempool = []
    this.emit('block', block)
    return block
  }

  confirmations (entry) {
    return entry.block ? this.tipHeight() - entry.block.height + 1 : 0
  }

  // False while a mempool transaction is held back from the address's listings.
  listed (address, txid) {
    const delay = this.listingDelays.get(address)
    if (!delay) return true
    const entry = this.txs.get(txid)
    return entry.block !== null || Date.now() - entry.acceptedMs >= delay
  }

  txidsOf (address) {
    return (this.txidsByAddress.get(address) ?? []).filter(txid => this.listed(address, txid))
  }

  outputsOf (address) {
    return (this.outputsByAddress.get(address) ?? []).map(key => this.outputs.get(key))
      .filter(out => this.listed(address, out.txid))
  }

  // Unspent outputs of the address, each with {confirmed, spentInMempool}.
  unspentOf (address) {
    const coins = []
    for (const out of this.outputsOf(address)) {
      if (out.spentBy !== null && this.isConfirmed(out.spentBy)) continue
      coins.push({ ...out, confirmed: this.isConfirmed(out.txid), spentInMempool: out.spentBy !== null })
    }
    return coins
  }

  // WhatsOnChain's split: confirmed holds confirmed coins not spent in a block;
  // unconfirmed adds mempool-created coins and subtracts mempool spends.
  balanceOf (address) {
    let confirmed = 0n
    let unconfirmed = 0n
    for (const out of this.outputsOf(address)) {
      const created = this.isConfirmed(out.txid)
      const spentConfirmed = out.spentBy !== null && this.isConfirmed(out.spentBy)
      const spentInMempool = out.spentBy !== null && !spentConfirmed
      if (created && !spentConfirmed) confirmed += out.satoshis
      if (!created) unconfirmed += out.satoshis
      if (spentInMempool) unconfirmed -= out.satoshis
    }
    return { confirmed: Number(confirmed), unconfirmed: Number(unconfirmed) }
  }

  // Every OP_RETURN output: {txid, vout, pushes: [Uint8Array]}, oldest first.
  opReturns () {
    const found = []
    for (const entry of [...this.txs.values()].sort((a, b) => a.seq - b.seq)) {
      entry.tx.outputs.forEach((out, vout) => {
        const pushes = opReturnPushes(out.script)
        if (pushes) found.push({ txid: entry.txid, vout, pushes })
      })
    }
    return found
  }
}

function pushTo (map, key, value) {
  const list = map.get(key)
  if (list) list.push(value)
  else map.set(key, [value])
}
