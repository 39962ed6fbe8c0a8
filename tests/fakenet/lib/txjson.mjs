// A ledger transaction as WhatsOnChain describes it ("/tx/<txid>"): inputs with
// their scriptSig, outputs with value in BSV, script ASM/hex, type, addresses
// and the decoded OP_RETURN pushes; block fields only once it is mined. Output
// scripts above 100 KB are cut and flagged the way WhatsOnChain does it.
import { opReturnPushes, ownerAddress, scriptAsm, scriptType } from './script.mjs'

const MAX_SCRIPT_HEX = 200_000 // 100 KB

export function satsToBsv (sats) {
  return Number(sats) / 1e8
}

function opReturnJson (script) {
  const pushes = opReturnPushes(script)
  if (pushes === null) return null
  const parts = pushes.map(p => Buffer.from(p).toString('utf8'))
  return { type: 'unknown', action: '', text: parts.join(' '), parts }
}

function scriptPubKeyJson (script) {
  const hex = Buffer.from(script).toString('hex')
  const truncated = hex.length > MAX_SCRIPT_HEX
  const type = scriptType(script)
  const address = ownerAddress(script)
  return {
    asm: truncated ? '' : scriptAsm(script),
    hex: truncated ? hex.slice(0, MAX_SCRIPT_HEX) : hex,
    reqSigs: type === 'pubkeyhash' ? 1 : 0,
    type,
    addresses: address ? [address] : [],
    opReturn: opReturnJson(script),
    isTruncated: truncated
  }
}

function inputJson (input, isCoinbase) {
  const hex = Buffer.from(input.script).toString('hex')
  if (isCoinbase) {
    return { coinbase: hex, txid: '', vout: 0, scriptSig: { asm: '', hex: '' }, sequence: input.sequence }
  }
  return {
    txid: input.prevTxid,
    vout: input.vout,
    scriptSig: { asm: scriptAsm(input.script), hex },
    sequence: input.sequence
  }
}

export function wocTxJson (ledger, entry) {
  const { tx } = entry
  const coinbase = entry.source === 'mint'
  const doc = {
    txid: entry.txid,
    hash: entry.txid,
    version: tx.version,
    size: tx.raw.length,
    locktime: tx.lockTime,
    vin: tx.inputs.map(input => inputJson(input, coinbase)),
    vout: tx.outputs.map((out, n) => ({
      value: satsToBsv(out.satoshis),
      n,
      scriptPubKey: scriptPubKeyJson(out.script)
    }))
  }
  if (entry.block) {
    doc.blockhash = entry.block.hash
    doc.confirmations = ledger.confirmations(entry)
    doc.time = entry.block.time
    doc.blocktime = entry.block.time
    doc.blockheight = entry.block.height
  }
  return doc
}
