// "trel pay" under generated odd answers of every route it reads: a seeded
// sample of the rows (lib/mutation/README.md says how they are made and how
// to rerun a seed).
import { sampledRowsTest } from './lib/mutation/sample_test.mjs'
import pay from './lib/mutation/commands/pay.mjs'

sampledRowsTest(pay, { sample: 8 })
