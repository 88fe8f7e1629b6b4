// Accessibility checks for the browser roads: axe-core on the page as the user sees it, in both themes, and
// the keyboard focus (where it is, and whether it can be seen).
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const axeSource = await readFile(require.resolve('axe-core/axe.min.js'), 'utf8');

export const Themes = ['oled', 'charcoal'];

// The WCAG 2.1 A and AA rules; colour contrast among them.
const Tags = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];
const Failing = new Set(['serious', 'critical']);

// The serious and critical violations on the page as it is now, one readable line per rule.
async function seriousViolations(page) {
    // Evaluated rather than added as a script element: the page's content security policy refuses inline
    // scripts, and the check must not need the page to be any less strict.
    if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(axeSource);
    const violations = await page.evaluate(
        (tags) =>
            window.axe.run(document, { runOnly: { type: 'tag', values: tags }, resultTypes: ['violations'] }),
        Tags,
    );
    return violations.violations
        .filter((violation) => Failing.has(violation.impact))
        .map(
            (violation) =>
                `${violation.id} (${violation.impact}): ${violation.help}\n` +
                violation.nodes
                    .slice(0, 5)
                    .map((node) => `    ${node.target.join(' ')}: ${node.failureSummary?.split('\n')[1] ?? ''}`)
                    .join('\n'),
        );
}

// Runs axe in each theme, the saved one restored afterwards; returns what failed, labelled by theme.
export async function accessibilityFailures(page, where) {
    const saved = await page.evaluate(() => document.documentElement.getAttribute('data-theme'));
    const failures = [];
    try {
        for (const theme of Themes) {
            await page.evaluate((t) => document.documentElement.setAttribute('data-theme', t), theme);
            for (const line of await seriousViolations(page)) failures.push(`${where}, ${theme}: ${line}`);
        }
    } finally {
        await page.evaluate((t) => document.documentElement.setAttribute('data-theme', t ?? 'oled'), saved);
    }
    return failures;
}

// Where the keyboard focus is: its accessible description for messages, whether it sits on the document
// body, and whether a focus indicator is drawn (an outline, or a box shadow the style sheet uses instead).
export function focusState(page) {
    return page.evaluate(() => {
        const element = document.activeElement;
        if (!element || element === document.body || element === document.documentElement)
            return { onBody: true, visible: false, name: 'the document body' };
        const style = getComputedStyle(element);
        const outlined = style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0;
        const shadowed = style.boxShadow !== 'none';
        const label = element.getAttribute('aria-label') || element.textContent?.trim().slice(0, 60) || '';
        return {
            onBody: false,
            visible: element.matches(':focus-visible') && (outlined || shadowed),
            name: `<${element.tagName.toLowerCase()}> ${label}`,
        };
    });
}
