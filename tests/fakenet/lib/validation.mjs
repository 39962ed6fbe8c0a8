// The checks a BSV node makes before it takes a transaction into its mempool,
// in the node's order: already known, well-formed, dust, inputs present and
// unspent, amounts, fee, and every unlocking script run against the output it
// spends with @bsv/sdk's interpreter (an implementation independent of ours).
// A refusal is a verdict {code, ...}; the services turn it into their own texts.
import { LockingScript, Spend, UnlockingScript } from '@bsv/sdk'
import { MAX_MONEY } from './rawtx.mjs'
import { isOpReturn } from './script.mjs'

// Post-Genesis policy flags; version 2 and later transactions get the relaxed
// Chronicle rules (no low-S, minimal-push, push-only or clean-stack checks).
const STRICT_FLAGS = 'STRICTENC,DERSIG,LOW_S,NULLFAIL,SIGHASH_FORKID,MINIMALDATA,SIGPUSHONLY,CLEANSTACK,UTXO_AFTER_GENESIS'
const RELAXED_FLAGS = 'STRICTENC,DERSIG,NULLFAIL,SIGHASH_FORKID,UTXO_AFTER_GENESIS,UTXO_AFTER_CHRONICLE'

// The node's own words for the interpreter's failures (its ScriptErrorString).
const SCRIPT_ERROR_TEXTS = [
  ['failing signatures to be empty', 'Signature must be zero for failed CHECK(MULTI)SIG operation'],
  ['low S value', 'Non-canonical signature: S value is unnecessarily high'],
  ['signature format is invalid', 'Non-canonical DER signature'],
  ['hash type is invalid', 'Signature hash type missing or not understood'],
  ['must use SIGHASH_FORKID', 'Signature must use SIGHASH_FORKID'],
  ['public key', 'Public key is neither compressed or uncompressed'],
  ['OP_EQUALVERIFY', 'Script failed an OP_EQUALVERIFY operation'],
  ['push operations', 'Only push operators allowed in signatures'],
  ['clean stack', 'Extra items left on stack after execution'],
  ['empty stack', 'Operation not valid with the current stack size'],
  ['truthy', 'Script evaluated without error but finished with a false/empty top stack element']
]

function nodeScriptText (message) {
  const hit = SCRIPT_ERROR_TEXTS.find(([needle]) => message.includes(needle))
  return hit ? hit[1] : 'Script evaluated without error but finished with a false/empty top stack element'
}

// Size-based fee in satoshis at `satsPerKb`, rounded up; a positive rate never gives 0.
export function minimumFee (size, satsPerKb) {
  return satsPerKb > 0 ? Math.max(1, Math.ceil((size * satsPerKb) / 1000)) : 0
}

function checkShape (tx) {
  if (tx.inputs.length === 0) return { code: 'vin-empty' }
  if (tx.outputs.length === 0) return { code: 'vout-empty' }
  const seen = new Set()
  for (const input of tx.inputs) {
    const key = `${input.prevTxid}:${input.vout}`
    if (seen.has(key)) return { code: 'inputs-duplicate' }
    seen.add(key)
  }
  let total = 0n
  for (const output of tx.outputs) {
    total += output.satoshis
    if (output.satoshis > MAX_MONEY || total > MAX_MONEY) return { code: 'vout-toolarge' }
  }
  const dust = tx.outputs.findIndex(o => o.satoshis === 0n && !isOpReturn(o.script))
  if (dust >= 0) return { code: 'dust', vout: dust }
  return null
}

// Finds the spent outputs; {spent: [...]} or a verdict.
function findSpentOutputs (ledger, tx) {
  const spent = []
  for (const input of tx.inputs) {
    const output = ledger.output(input.prevTxid, input.vout)
    if (output === undefined) {
      return { code: 'missing-inputs', parentKnown: ledger.hasTx(input.prevTxid) }
    }
    if (output.spentBy !== null) {
      if (ledger.isConfirmed(output.spentBy)) return { code: 'missing-inputs', parentKnown: true }
      return { code: 'mempool-conflict', competingTxid: output.spentBy }
    }
    spent.push(output)
  }
  return { spent }
}

function sdkInputsAndOutputs (tx) {
  const inputs = tx.inputs.map(input => ({
    sourceTXID: input.prevTxid,
    sourceOutputIndex: input.vout,
    unlockingScript: UnlockingScript.fromBinary(Array.from(input.script)),
    sequence: input.sequence
  }))
  const outputs = tx.outputs.map(o => ({
    satoshis: Number(o.satoshis),
    lockingScript: LockingScript.fromBinary(Array.from(o.script))
  }))
  return { inputs, outputs }
}

function verifyInput (tx, sdk, spentOutput, i) {
  const input = sdk.inputs[i]
  const spend = new Spend({
    sourceTXID: input.sourceTXID,
    sourceOutputIndex: input.sourceOutputIndex,
    sourceSatoshis: Number(spentOutput.satoshis),
    lockingScript: LockingScript.fromBinary(Array.from(spentOutput.script)),
    transactionVersion: tx.version,
    otherInputs: sdk.inputs.filter((_, idx) => idx !== i),
    outputs: sdk.outputs,
    inputIndex: i,
    unlockingScript: input.unlockingScript,
    inputSequence: input.sequence,
    lockTime: tx.lockTime,
    verifyFlags: tx.version > 1 ? RELAXED_FLAGS : STRICT_FLAGS
  })
  return spend.validate()
}

function checkScripts (tx, spent) {
  let i = 0
  try {
    const sdk = sdkInputsAndOutputs(tx)
    for (; i < tx.inputs.length; i++) {
      if (!verifyInput(tx, sdk, spent[i], i)) return { code: 'script', input: i, reason: nodeScriptText('truthy') }
    }
  } catch (e) {
    return { code: 'script', input: i, reason: nodeScriptText(String(e?.message ?? e)) }
  }
  return null
}

// Null when the node would accept the parsed transaction, else the verdict.
// `minFeePerKb` is the mining fee policy in satoshis per 1000 bytes.
export function checkTransaction (ledger, tx, minFeePerKb) {
  if (ledger.hasTx(tx.txid)) return { code: 'already-known' }
  const shape = checkShape(tx)
  if (shape) return shape
  const found = findSpentOutputs(ledger, tx)
  if (found.code) return found
  const totalIn = found.spent.reduce((sum, o) => sum + o.satoshis, 0n)
  const totalOut = tx.outputs.reduce((sum, o) => sum + o.satoshis, 0n)
  if (totalOut > totalIn) return { code: 'in-belowout', totalIn, totalOut }
  const fee = totalIn - totalOut
  const needed = BigInt(minimumFee(tx.raw.length, minFeePerKb))
  if (fee < needed) return { code: 'fee', fee, needed }
  return checkScripts(tx, found.spent)
}

// The reject text a node gives over RPC, which WhatsOnChain and the operator
// pass on ("<code>: <reason>", or the bare text where the node has no code).
export function nodeRejectText (verdict) {
  switch (verdict.code) {
    case 'decode': return 'TX decode failed'
    case 'already-known': return '257: txn-already-known'
    case 'mempool-conflict': return '258: txn-mempool-conflict'
    case 'missing-inputs': return 'Missing inputs'
    case 'vin-empty': return '16: bad-txns-vin-empty'
    case 'vout-empty': return '16: bad-txns-vout-empty'
    case 'inputs-duplicate': return '16: bad-txns-inputs-duplicate'
    case 'vout-toolarge': return '16: bad-txns-vout-toolarge'
    case 'dust': return '64: dust'
    case 'in-belowout': return '16: bad-txns-in-belowout'
    case 'fee': return '66: mempool min fee not met'
    case 'script': return `16: mandatory-script-verify-flag-failed (${verdict.reason})`
    default: return 'unknown error'
  }
}
