// Theme and accent: the document's theme attribute and the three accent colours every page uses.

export interface AccentColours {
  main: string;
  dim: string;
  glow: string;
}

const Cyan: AccentColours = { main: '#6dd6c8', dim: 'rgba(0, 210, 255, 0.12)', glow: 'rgba(0, 210, 255, 0.25)' };

const Accents: Record<string, AccentColours> = {
  violet: { main: '#b5a4ff', dim: 'rgba(168, 85, 247, 0.14)', glow: 'rgba(168, 85, 247, 0.30)' },
  emerald: { main: '#7ccf9d', dim: 'rgba(16, 185, 129, 0.14)', glow: 'rgba(16, 185, 129, 0.30)' },
  amber: { main: '#e9be70', dim: 'rgba(245, 158, 11, 0.14)', glow: 'rgba(245, 158, 11, 0.30)' },
  rose: { main: '#f59aa9', dim: 'rgba(244, 63, 94, 0.15)', glow: 'rgba(244, 63, 94, 0.30)' },
};

const Aliases: Record<string, string> = { purple: 'violet', green: 'emerald', orange: 'amber', red: 'rose' };

// Any accent the table does not name (cyan, blue, or something newer) gets the cyan colours.
export function accentColours(accent: string): AccentColours {
  const key = accent.toLowerCase();
  return Accents[Aliases[key] ?? key] ?? Cyan;
}

export function themeOf(settings: { theme?: unknown } | null | undefined): string {
  return typeof settings?.theme === 'string' && settings.theme !== '' ? settings.theme : 'oled';
}

// Applies the settings to the document; with no known accent the style sheet's own colours stay.
export function applyAppearance(root: HTMLElement, settings: { theme?: unknown; accentColor?: unknown } | null) {
  root.setAttribute('data-theme', themeOf(settings));
  const accent = settings?.accentColor;
  if (typeof accent !== 'string' || accent === '') return;
  const colours = accentColours(accent);
  root.style.setProperty('--accent', colours.main);
  root.style.setProperty('--accent-dim', colours.dim);
  root.style.setProperty('--accent-glow', colours.glow);
}
